#include "framework/remote/frame_stream.hpp"

#include <utility>

#include "framework/remote/connection.hpp"
#include "wire/codec.hpp"

namespace framework::remote {

namespace {

StreamHost& host() {
  static StreamHost h;
  return h;
}

}  // namespace

void SetStreamHost(StreamHost h) {
  host() = std::move(h);
}

const StreamHost& CurrentStreamHost() {
  return host();
}

// What the receiving thread hands to the landing one.
struct FrameStream::Shared {
  std::mutex mu;
  std::condition_variable arrived;
  std::vector<std::string> pieces;
  bool received = false;  // a piece of an answer in frames came
  bool done = false;      // the receiving side has finished
  bool cancelled = false;
  bool pumpPosted = false;
  std::exception_ptr failure;  // the transport's
  HttpResponse response;
  std::function<void(std::function<void()>)> post;
  std::weak_ptr<FrameStream> stream;

  // Receiving thread, with the lock held: the landing side is told.
  void wake(std::unique_lock<std::mutex>& lock) {
    arrived.notify_all();
    if (!post || pumpPosted) return;
    pumpPosted = true;
    lock.unlock();
    post([w = stream] {
      if (auto s = w.lock()) s->pump();
    });
  }
};

void FrameStream::prepare(std::function<void(std::function<void()>)> post) {
  shared_ = std::make_shared<Shared>();
  shared_->stream = weak_from_this();
  shared_->post = std::move(post);
}

bool FrameStream::background() const {
  return static_cast<bool>(shared_->post);
}

FrameStream::~FrameStream() {
  cancel();
  // Quick: the connection was dropped, so the receiving side is not left waiting for the server.
  if (thread_.joinable()) thread_.join();
}

void FrameStream::receive() {
  auto s = shared_;
  const BodySink sink = [s, self = this, here = !s->post](const char* data, std::size_t n) {
    std::unique_lock lock(s->mu);
    if (s->cancelled) return false;
    s->pieces.emplace_back(data, n);
    s->received = true;
    if (here) {
      lock.unlock();
      self->land(true);
      return !self->stopped_ && !self->cancelled_;
    }
    s->wake(lock);
    return true;
  };
  Connection::BusyState busy;
  for (bool retried = false;;) {
    try {
      transport_->postFrames(request_, s->response, sink);
      bool again = false;
      {
        std::lock_guard lock(s->mu);
        again = !s->received && !s->cancelled;
      }
      // Turned away for a moment (503): sent again after the wait the server asks for.
      if (again && Connection::waitWhenBusy(busy_, *transport_, s->response, busy)) continue;
    } catch (const TransportError&) {
      std::lock_guard lock(s->mu);
      // A kept-alive connection the server had closed is tried once more, but only before
      // anything of the answer came.
      if (!s->received && !s->cancelled && !retried) {
        retried = true;
        continue;
      }
      s->failure = std::current_exception();
    } catch (...) {
      std::lock_guard lock(s->mu);
      s->failure = std::current_exception();
    }
    break;
  }
  std::unique_lock lock(s->mu);
  s->done = true;
  s->wake(lock);
}

void FrameStream::pump() {
  land(false);
}

void FrameStream::land(bool force) {
  if (ended_) return;
  if (pumping_) {
    // Called again from inside the landing (an event loop run by what it lands): the outer
    // landing goes on, and this one is asked for again once it is done.
    repump_ = true;
    return;
  }
  if (!force && canLand && !canLand()) return;  // asked for again later by the host
  pumping_ = true;
  std::vector<std::string> now;
  bool done = false;
  {
    std::lock_guard lock(shared_->mu);
    now.swap(shared_->pieces);
    done = shared_->done;
    shared_->pumpPosted = false;
  }
  for (const auto& piece : now) {
    if (cancelled_ || stopped_) break;
    try {
      reader_->feed(piece);
    } catch (...) {
      // The landing refused what came (or it did not decode): the answer stops here.
      stopped_ = std::current_exception();
      {
        std::lock_guard lock(shared_->mu);
        shared_->cancelled = true;
      }
      if (shared_->post) transport_->abort();
    }
  }
  pumping_ = false;
  if (cancelled_) return;
  // The end message is the end: what the connection still does after it changes nothing.
  if (stopped_ || done || tailSeen_) return complete();
  if (std::exchange(repump_, false) && shared_->post)
    shared_->post([w = weak_from_this()] {
      if (auto s = w.lock()) s->pump();
    });
}

void FrameStream::complete() {
  ended_ = true;
  std::exception_ptr failure;
  bool received = false, done = false;
  {
    std::lock_guard lock(shared_->mu);
    failure = shared_->failure;
    received = shared_->received;
    done = shared_->done;
  }
  // The response is the receiving side's until it is done (an answer whose end message came
  // needs nothing of it).
  const HttpResponse none;
  const HttpResponse& response = done ? shared_->response : none;
  try {
    if (stopped_) {
      try {
        std::rethrow_exception(stopped_);
      } catch (const wire::DecodeError& e) {
        throw ProtocolError(std::string("Resposta inválida do servidor de aplicação") + where_ +
                            ": " + e.what());
      }
    }
    if (failure && !tailSeen_) std::rethrow_exception(failure);
    reply_ = owner_->endFrames(response, received && tailSeen_, received, std::move(reply_), args_,
                               where_);
  } catch (...) {
    error_ = std::current_exception();
  }
  if (onEnd) {
    try {
      onEnd();
    } catch (...) {
      if (!error_) error_ = std::current_exception();
    }
  }
}

void FrameStream::wait() {
  landUntil([] { return false; });
}

void FrameStream::landUntil(const std::function<bool()>& enough) {
  // Not from inside the landing itself: what it waits for could only land after it returns.
  if (pumping_) return;
  auto s = shared_;
  const auto ready = [s] {
    std::lock_guard lock(s->mu);
    return !s->pieces.empty() || s->done;
  };
  while (!ended_ && !enough()) {
    land(true);
    if (ended_ || enough()) break;
    if (host().wait && s->post) {
      host().wait(ready);
    } else {
      std::unique_lock lock(s->mu);
      s->arrived.wait(lock, [&] { return !s->pieces.empty() || s->done; });
    }
  }
}

void FrameStream::cancel() {
  if (ended_ || cancelled_ || !shared_) return;
  cancelled_ = true;
  ended_ = true;
  {
    std::lock_guard lock(shared_->mu);
    shared_->cancelled = true;
    shared_->pieces.clear();
  }
  if (transport_) transport_->abort();
}

}  // namespace framework::remote

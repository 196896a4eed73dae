#include "desktop/host/waiting_transport.hpp"

#include <QCoreApplication>
#include <QEventLoop>
#include <QThread>
#include <chrono>
#include <future>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "desktop/dialogs/qt_dialogs.hpp"
#include "framework/remote/connection.hpp"
#include "framework/remote/frame_stream.hpp"

namespace desktop {

namespace remote = framework::remote;

namespace {

int waiting = 0;

// What the worker received and the user-interface thread has not landed yet.
class Pieces {
 public:
  bool put(const char* data, std::size_t n) {
    std::lock_guard lock(mu_);
    if (refused_) return false;
    queue_.emplace_back(data, n);
    return true;
  }
  bool any() {
    std::lock_guard lock(mu_);
    return !queue_.empty();
  }
  void land(const remote::BodySink& sink) {
    std::vector<std::string> now;
    {
      std::lock_guard lock(mu_);
      now.swap(queue_);
    }
    for (const auto& p : now)
      if (!refused() && !sink(p.data(), p.size())) {
        std::lock_guard lock(mu_);
        refused_ = true;
      }
  }
  bool refused() {
    std::lock_guard lock(mu_);
    return refused_;
  }

 private:
  std::mutex mu_;
  std::vector<std::string> queue_;
  bool refused_ = false;
};

class WaitingTransport : public remote::Transport {
 public:
  WaitingTransport(std::shared_ptr<remote::Transport> inner, BusyIndicator* busy)
      : inner_(std::move(inner)), busy_(busy) {}

  void post(const remote::HttpRequest& request, remote::HttpResponse& response) override {
    run(request, response, nullptr);
  }
  void postFrames(const remote::HttpRequest& request, remote::HttpResponse& response,
                  const remote::BodySink& onFrames) override {
    run(request, response, &onFrames);
  }
  // The wait before a request the server turned away (503) goes again: the same local loop,
  // so the window keeps painting and the busy note shows that the program waits.
  void pause(std::chrono::milliseconds wait) override {
    if (!QCoreApplication::instance() ||
        QThread::currentThread() != QCoreApplication::instance()->thread())
      return inner_->pause(wait);
    ++waiting;
    struct Leave {
      ~Leave() { --waiting; }
    } leave;
    const auto end = std::chrono::steady_clock::now() + wait;
    for (auto now = std::chrono::steady_clock::now(); now < end;
         now = std::chrono::steady_clock::now()) {
      QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents, 15);
      if (busy_) busy_->poll();
      std::this_thread::sleep_for(
          std::min<std::chrono::steady_clock::duration>(end - now, std::chrono::milliseconds(15)));
    }
  }
  void abort() override { inner_->abort(); }

 private:
  void run(const remote::HttpRequest& request, remote::HttpResponse& response,
           const remote::BodySink* onFrames) {
    // A list's rest is received on a thread of its own (framework/remote/frame_stream.hpp),
    // which has no event loop to wait in.
    if (!QCoreApplication::instance() ||
        QThread::currentThread() != QCoreApplication::instance()->thread()) {
      if (onFrames) return inner_->postFrames(request, response, *onFrames);
      return inner_->post(request, response);
    }
    // The pieces of an answer in frames are received on the worker and landed here, on the
    // user-interface thread, which alone touches the screens' sets.
    Pieces pieces;
    const remote::BodySink queue = [&pieces](const char* data, std::size_t n) {
      return pieces.put(data, n);
    };
    auto answer = std::async(std::launch::async, [this, &request, &response, onFrames, &queue] {
      if (onFrames)
        inner_->postFrames(request, response, queue);
      else
        inner_->post(request, response);
    });
    using namespace std::chrono_literals;
    auto land = [&] {
      if (onFrames) pieces.land(*onFrames);
    };
    land();
    if (answer.wait_for(pieces.any() ? 0ms : 40ms) != std::future_status::ready) {
      ++waiting;
      struct Leave {
        ~Leave() { --waiting; }
      } leave;
      while (answer.wait_for(pieces.any() ? 0ms : 15ms) != std::future_status::ready) {
        land();
        QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents, 15);
        if (busy_) busy_->poll();
      }
    }
    answer.get();
    land();
    if (pieces.refused()) throw remote::TransportError("A resposta do servidor foi interrompida.");
  }

 private:
  std::shared_ptr<remote::Transport> inner_;
  BusyIndicator* busy_;
};

}  // namespace

bool callWaiting() {
  return waiting > 0;
}

std::shared_ptr<remote::Transport> makeWaitingTransport(std::shared_ptr<remote::Transport> inner,
                                                        BusyIndicator* busy) {
  return std::make_shared<WaitingTransport>(std::move(inner), busy);
}

void installStreamHost(BusyIndicator* busy) {
  remote::StreamHost host;
  // What arrives lands between the operator's events, on the user-interface thread.
  host.post = [](std::function<void()> pump) {
    if (auto* app = QCoreApplication::instance())
      QMetaObject::invokeMethod(app, std::move(pump), Qt::QueuedConnection);
  };
  // A command that needs the whole list waits as a call does: painted, taking no input.
  host.wait = [busy](const std::function<bool()>& ready) {
    ++waiting;
    struct Leave {
      ~Leave() { --waiting; }
    } leave;
    while (!ready()) {
      QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents, 15);
      if (busy) busy->poll();
      if (!ready()) QThread::msleep(5);
    }
  };
  remote::SetStreamHost(std::move(host));
}

void installWaitingTransports(BusyIndicator* busy, std::string caFile) {
  installStreamHost(busy);
  remote::HttpOptions options;
  options.caFile = std::move(caFile);
  remote::SetTransportFactory([busy, options](const std::string& host, int port) {
    return makeWaitingTransport(
        std::shared_ptr<remote::Transport>(remote::makeHttpTransport(host, port, options)), busy);
  });
}

}  // namespace desktop

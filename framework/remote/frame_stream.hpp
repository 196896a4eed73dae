#pragma once
// A large answer in frames (the contract list) that goes on arriving after the caller has what
// it waited for (the first page), so that the operator works on the first contracts while the
// server still reads the rest.
//
// The answer is received on a thread of its own; what arrives is landed by pump(), always on
// the thread that opened the stream (the user-interface thread, the only one that touches the
// screens' sets), whenever the host's event loop runs it. cancel() drops the connection, so
// that the server stops reading and ends its statement, and nothing lands afterwards.
//
// Without a StreamHost (headless screens, tests, tools) a stream is received and landed whole
// before Connection::openFrames returns, on the calling thread.

#include <condition_variable>
#include <exception>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "framework/remote/connection.hpp"
#include "framework/remote/transport.hpp"
#include "wire/frame.hpp"

namespace framework::remote {

// How the host's event loop drives the streams. The desktop installs one.
struct StreamHost {
  // Called on the receiving thread when something arrived: `pump` must then run soon on the
  // user-interface thread, between the operator's events.
  std::function<void(std::function<void()> pump)> post;
  // Called on the user-interface thread: returns once `ready()` holds, keeping the window
  // painted in the meantime without taking the operator's input.
  std::function<void(const std::function<bool()>& ready)> wait;
};
void SetStreamHost(StreamHost host);
const StreamHost& CurrentStreamHost();

class FrameStream : public std::enable_shared_from_this<FrameStream> {
 public:
  ~FrameStream();
  FrameStream(const FrameStream&) = delete;
  FrameStream& operator=(const FrameStream&) = delete;

  // Landed to its end, failed or cancelled: nothing more will land.
  bool ended() const { return ended_; }
  bool cancelled() const { return cancelled_; }
  // Lands what has arrived (unless canLand says not now); at the end runs onEnd.
  void pump();
  // Whether what arrived may land now; false leaves it waiting for a later pump() (a set it
  // lands into being edited). wait() lands whatever it says.
  std::function<bool()> canLand;
  // Lands everything still to come, waiting for it (through the host's waiter when there is
  // one). A cancelled stream returns at once.
  void wait();
  // Stops the stream: nothing lands from now on, onEnd does not run, and the connection is
  // dropped so that the server stops reading.
  void cancel();

  // After the end: the end message's reply (the by-reference values already written, the
  // result null), or, for an answer that was not in frames (a refusal, a fault), the whole
  // reply, nothing of it landed. A failure (a connection cut before the end, a malformed
  // answer, an exception from the landing) is in error() instead.
  const wire::Reply& reply() const { return reply_; }
  std::exception_ptr error() const { return error_; }
  // True when the answer came in frames (the head landed).
  bool framed() const { return framed_; }
  // Runs once on the stream's own thread of landing when it ends by itself (not when
  // cancelled), with error() and reply() set. An exception from it is kept as error().
  std::function<void()> onEnd;

 private:
  friend class Connection;
  struct Shared;
  FrameStream() = default;
  void prepare(std::function<void(std::function<void()>)> post);
  bool background() const;
  void receive();  // on the receiving thread (or the caller's, without a host)
  void land(bool force);
  void landUntil(const std::function<bool()>& enough);
  void complete();

  Connection* owner_ = nullptr;
  std::vector<Arg> args_;
  std::string where_;
  std::shared_ptr<Transport> transport_;
  Connection::BusyRetries busy_;
  HttpRequest request_;
  std::shared_ptr<Shared> shared_;
  std::unique_ptr<wire::FrameReader> reader_;
  std::thread thread_;
  bool ended_ = false, cancelled_ = false, framed_ = false, pageSeen_ = false;
  bool tailSeen_ = false, pumping_ = false, repump_ = false;
  wire::Reply reply_;
  std::exception_ptr error_, stopped_;
};

}  // namespace framework::remote

#include "desktop/host/waiting_transport.hpp"

#include <QCoreApplication>
#include <QEventLoop>
#include <chrono>
#include <future>

#include "desktop/dialogs/qt_dialogs.hpp"
#include "framework/remote/connection.hpp"

namespace desktop {

namespace remote = framework::remote;

namespace {

int waiting = 0;

class WaitingTransport : public remote::Transport {
 public:
  WaitingTransport(std::shared_ptr<remote::Transport> inner, BusyIndicator* busy)
      : inner_(std::move(inner)), busy_(busy) {}

  void post(const remote::HttpRequest& request, remote::HttpResponse& response) override {
    if (!QCoreApplication::instance()) return inner_->post(request, response);
    auto answer = std::async(std::launch::async,
                             [this, &request, &response] { inner_->post(request, response); });
    using namespace std::chrono_literals;
    if (answer.wait_for(40ms) != std::future_status::ready) {
      ++waiting;
      struct Leave {
        ~Leave() { --waiting; }
      } leave;
      while (answer.wait_for(15ms) != std::future_status::ready) {
        QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents, 15);
        if (busy_) busy_->poll();
      }
    }
    answer.get();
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

void installWaitingTransports(BusyIndicator* busy, std::string caFile) {
  remote::HttpOptions options;
  options.caFile = std::move(caFile);
  remote::SetTransportFactory([busy, options](const std::string& host, int port) {
    return makeWaitingTransport(
        std::shared_ptr<remote::Transport>(remote::makeHttpTransport(host, port, options)), busy);
  });
}

}  // namespace desktop

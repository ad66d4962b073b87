#include "lib/print_to_pdf.h"

#include <condition_variable>
#include <mutex>
#include <optional>
#include <string>
#include <utility>

namespace orvane::lib {

namespace {

// One outcome, many senders, one waiting receiver. When the last sender is
// gone without sending, the receiver learns that no outcome will come.
class ResultChannel {
 public:
  void send(Status outcome) {
    std::lock_guard lock(mutex_);
    if (!outcome_) outcome_ = std::move(outcome);
    wake_.notify_all();
  }
  void add_sender() {
    std::lock_guard lock(mutex_);
    ++senders_;
  }
  void drop_sender() {
    std::lock_guard lock(mutex_);
    --senders_;
    wake_.notify_all();
  }
  // None when every sender is gone or the time is up; `timed_out` tells which.
  std::optional<Status> receive(std::chrono::milliseconds timeout, bool& timed_out) {
    std::unique_lock lock(mutex_);
    timed_out = !wake_.wait_for(lock, timeout, [&] { return outcome_.has_value() || senders_ == 0; });
    return outcome_;
  }

 private:
  std::mutex mutex_;
  std::condition_variable wake_;
  std::optional<Status> outcome_;
  int senders_ = 0;
};

class Sender {
 public:
  explicit Sender(std::shared_ptr<ResultChannel> channel) : channel_(std::move(channel)) { channel_->add_sender(); }
  Sender(const Sender& other) : Sender(other.channel_) {}
  Sender& operator=(const Sender&) = delete;
  ~Sender() { channel_->drop_sender(); }
  // After the receiver has given up the outcome is kept by no one.
  void send(Status outcome) const { channel_->send(std::move(outcome)); }

 private:
  std::shared_ptr<ResultChannel> channel_;
};

struct PageSize {
  double width;
  double height;
};
constexpr PageSize LETTER{8.5, 11};
constexpr PageSize A4{8.27, 11.69};

}  // namespace

shell::PdfPrintRequest pdf_print_request(const std::filesystem::path& output, std::uint32_t page_size,
                                         std::uint32_t page_orientation) {
  const PageSize page = page_size == 0 ? LETTER : A4;
  shell::PdfPrintRequest request;
  request.output = output;
  request.landscape = page_orientation == 1;
  request.page_width = request.landscape ? page.height : page.width;
  request.page_height = request.landscape ? page.width : page.height;
  return request;
}

Status print_to_pdf(const std::shared_ptr<shell::Window>& window, const std::filesystem::path& output,
                    std::uint32_t page_size, std::uint32_t page_orientation, std::chrono::milliseconds timeout) {
  auto channel = std::make_shared<ResultChannel>();
  {
    // The job holds the request's sender; if the job is dropped unrun, the
    // sender goes with it. The completion holds a copy of its own.
    Sender sender(channel);
    shell::PdfPrintRequest request = pdf_print_request(output, page_size, page_orientation);
    Status posted = window->post_ui_job([request = std::move(request), sender](shell::WebView& webview) {
      webview.print_to_pdf(request, [done = sender](Status outcome) { done.send(std::move(outcome)); });
    });
    if (!posted) return make_error("could not start the document print: " + posted.error());
  }
  bool timed_out = false;
  std::optional<Status> outcome = channel->receive(timeout, timed_out);
  if (outcome) return *outcome;
  if (timed_out) return make_error("the document took too long to save");
  return make_error("the document print did not complete");
}

}  // namespace orvane::lib

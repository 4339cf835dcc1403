// One HTTP GET of the assistant (the configuration, the update package, component
// packages), on libsoup and the GLib main loop.
//
// Each download uses a new Downloader; the caller keeps no reference, the download keeps
// itself alive until it has ended. The request carries "X-GW-APP-ID" with the deployment
// setting "gateway_id", uses no local cache and fails after 20 seconds without progress.
// Redirects are followed; only the final response's body is delivered. The HTTP status is
// not examined: an error page is a body like any other. A body that ends before the length
// its response announced, or a chunked body without its last chunk, is a failure
// (G_IO_ERROR_PARTIAL_INPUT), never a body.
//
// The body is read a buffer at a time: into memory for asynchronousDownload, or into a
// private temporary file (its MD5 taken on the way) for asynchronousDownloadToFile, so a
// package of any size costs one buffer of memory.
//
// Exactly one handler is called, once, on the thread-default main context of the thread
// that started the download (the main thread for every caller), never inside the call
// that starts it.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <utility>

class StagedFile;
typedef struct _SoupMessage SoupMessage;

// The body length a received response announces (its Content-Length, when that frames the
// body and no content coding changes its size), or -1. libsoup ends a body that stops short of it
// as if it were complete, so a reader compares what it got with this.
int64_t AnnouncedBodyLength(SoupMessage* message);

struct DownloadError {
  std::string domain;  // GLib error domain, e.g. "g-io-error-quark"
  int code = 0;
  std::string message;
};

// An observer of a download's progress. The design gives it no operation and the
// downloader calls none; it is only what proDelegate refers to.
class DownloadProgressObserver {
 public:
  virtual ~DownloadProgressObserver() = default;
};

class Downloader : public std::enable_shared_from_this<Downloader> {
 public:
  // The body (possibly empty; valid during the call) and the suggested file name: the
  // Content-Disposition "filename", else the final address's last path component
  // (possibly ""); a name without an extension gets the one of the response's media type
  // (text/plain: ".txt").
  using SuccessHandler = std::function<void(std::string_view body, const std::string& name)>;
  using FailureHandler = std::function<void(const DownloadError& error)>;
  // The body in a temporary file of the folder given (size, MD5 and file descriptor at
  // hand), and the suggested name; the file is removed after the call unless the handler
  // puts it in place.
  using FileSuccessHandler = std::function<void(StagedFile& body, const std::string& name)>;

  static std::shared_ptr<Downloader> Create();
  ~Downloader();

  // Starts a GET of address (characters that may not stand in an address are
  // percent-encoded first) and returns at once.
  void asynchronousDownload(const std::string& address,
                            FailureHandler failure,
                            SuccessHandler success);

  // As above, the body going to a temporary file in `folder` (which must exist). A file
  // that cannot be made or written ends the download through the failure handler, with
  // the G_IO_ERROR of the errno and a message naming the folder.
  void asynchronousDownloadToFile(const std::string& address,
                                  const std::string& folder,
                                  FailureHandler failure,
                                  FileSuccessHandler success);

  const std::string& strURL() const { return str_url_; }
  const std::string& fileName() const { return file_name_; }
  // Body bytes received for the final response.
  int64_t receivedLength() const { return received_length_; }

  // The body received so far by a download into memory (the whole body once it has
  // ended; what arrived before a failure otherwise). Empty for a download into a file.
  const std::string& datas() const { return datas_; }
  // The handlers that end the download, which may be replaced until it has ended; both
  // are let go once it has.
  const SuccessHandler& success() const { return success_; }
  void setSuccess(SuccessHandler success) { success_ = std::move(success); }
  const FailureHandler& failure() const { return failure_; }
  void setFailure(FailureHandler failure) { failure_ = std::move(failure); }

  // A length and a progress observer (not owned) kept for whoever sets them; the
  // downloader itself never sets, reads or calls them.
  int64_t length() const { return length_; }
  void setLength(int64_t length) { length_ = length; }
  DownloadProgressObserver* proDelegate() const { return pro_delegate_; }
  void setProDelegate(DownloadProgressObserver* observer) { pro_delegate_ = observer; }

  static constexpr unsigned kTimeoutSeconds = 20;
  static constexpr size_t kBufferSize = 64 * 1024;

  // One running request (internal to the downloader).
  struct Request;

 private:
  Downloader() = default;

  void Start(const std::string& address);
  static void ReadNext(std::unique_ptr<Request> request);
  static void OnRead(void* stream, void* result, std::unique_ptr<Request> request);
  void Fail(DownloadError error);
  void Finish(Request& request);

  std::string str_url_;
  std::string file_name_;
  int64_t received_length_ = 0;
  int64_t length_ = 0;
  DownloadProgressObserver* pro_delegate_ = nullptr;
  std::string datas_;  // the body of a download into memory
  FailureHandler failure_;
  SuccessHandler success_;
  FileSuccessHandler file_success_;
  std::string folder_;  // where a body going to a file is written
};

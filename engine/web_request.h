// Web requests (GET) on libcurl's multi interface. One web worker thread, started with the first
// request, owns the multi handle and moves every byte; the frame loop calls
// WebRequest::updateAll() once per frame, which only publishes progress, byte counts and
// completions to the request objects. Like a file request, a request never completes in the
// frame it was made in. The WebRequest objects and their functions are for the frame thread
// only; the worker never touches them.
#pragma once

#include "engine/file_request.h"
#include "engine/texture.h"

#include <cstddef>
#include <cstdint>
#include <future>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace engine {

struct WebRequestOptions {
    double connectTimeout = 15.0; // seconds to establish the connection; 0 = libcurl's own
    double timeout = 0.0;         // seconds for the whole transfer; 0 = no limit
    // A transfer that moves fewer than lowSpeedBytes body bytes a second for lowSpeedTime seconds
    // fails ("Operation too slow"): a server that stalls mid-body or drips its headers never
    // holds a request forever. lowSpeedTime 0 = no limit.
    double lowSpeedTime = 30.0;
    long lowSpeedBytes = 100;
    // A larger response fails instead of filling memory; the body never takes more than this.
    std::size_t maxBytes = 128u << 20;
    int maxRedirects = 10;
};

class WebRequest {
public:
    // Starts a GET of `url`: http or https, or "file://" + an absolute path inside the persistent
    // data folder or the streaming-assets folder (the image cache reads its files this way; the
    // path is taken as written, not percent-decoded). Other URLs complete with an error.
    // Returns at once.
    static std::shared_ptr<WebRequest> get(std::string_view url, WebRequestOptions options = {});

    // Publishes the progress, byte counts and completions the worker has reached. Does no
    // network I/O and never waits for it: it holds the worker's lock only to read one flag per
    // running request.
    static void updateAll();
    // Requests not yet done (a dropped handle counts until its request finishes).
    static std::size_t activeCount();
    // Aborts every request not yet done (the engine context does it when a session ends, so
    // nothing of one session completes in the next).
    static void abortAll();

    ~WebRequest();
    WebRequest(const WebRequest&) = delete;
    WebRequest& operator=(const WebRequest&) = delete;

    const std::string& url() const { return url_; }
    bool isDone() const { return done_; }
    // 0 to 1. With a known length, the fraction received; with an unknown length it still grows
    // with every byte, staying below 1 until the request is done. 1 once done without error.
    float progress() const { return progress_; }
    // Empty on success. "HTTP/1.1 404 Not Found" for an HTTP error status (the body is kept),
    // libcurl's text for transport failures, "Request aborted" after abort().
    const std::string& error() const { return error_; }
    long responseCode() const { return responseCode_; }
    std::int64_t contentLength() const { return contentLength_; } // -1 while unknown
    // Body bytes received, as of the last update; the size of bytes() once done. After abort()
    // it keeps the count the last update saw.
    std::uint64_t bytesReceived() const { return received_; }
    // The body, handed over when the request is done: all of it on success and for an HTTP
    // error status, what had arrived when a transfer failed; empty while running and after
    // abort().
    const std::vector<std::uint8_t>& bytes() const { return body_; }
    std::string text() const { return std::string(body_.begin(), body_.end()); }
    // The body decoded as an image, on first call after completion; the same texture after that.
    // None while running, after an error, or when the body is not an image.
    std::shared_ptr<Texture2D> texture();

    // Stops the transfer; the request is done with the error "Request aborted".
    void abort();
    // Aborts if running and frees the body and the texture.
    void dispose();
    bool isDisposed() const { return disposed_; }

    struct Transfer; // state shared with the web worker, private to the implementation

    // The part of a request's transfer state every transport has (each transport's Transfer
    // adds its own). Frame thread only.
    struct TransferStart {
        bool isFile = false; // a file URL: read from disk, not over the network
        std::future<FileRequest::Result> fileRead;
        std::string refusal; // set when the request failed before any transfer started
        bool ready = false;  // the outcome is final
        std::size_t maxBytes = 0;
    };

    // What a finished request publishes, whichever way its bytes came.
    struct Outcome {
        std::vector<std::uint8_t> body;
        std::string error;
        long responseCode = 0;
        std::int64_t contentLength = -1;
    };

private:
    explicit WebRequest(std::string url, WebRequestOptions options);
    void finish(); // publishes the outcome of a finished transfer (each transport's own)
    // The shared half of the transports (web_request_parts.cpp): one update of a running
    // request, given what its transfer has reached; true once it is done (finish() called).
    bool updateOnce(bool ready, bool isFile, std::uint64_t received, std::int64_t contentLength);
    void publish(Outcome outcome);
    // The start every transport shares: takes the size limit, and begins a file URL's read
    // (true: there is nothing for the network to do).
    static bool startWithoutTransfer(std::string_view url, const WebRequestOptions& options,
                                     TransferStart& t);
    // Publishes the outcome of a request that needed no transfer (refused, or a file URL);
    // false, and nothing published, for a transfer's.
    bool publishWithoutTransfer(TransferStart& t);
    // Fails a request whose transfer could not be started.
    static void refuseStart(TransferStart& t);

    std::string url_;
    WebRequestOptions options_;
    std::shared_ptr<Transfer> transfer_; // also held by the worker while it runs the transfer
    std::vector<std::uint8_t> body_;
    std::uint64_t received_ = 0;
    std::string error_;
    float progress_ = 0.0f;
    long responseCode_ = 0;
    std::int64_t contentLength_ = -1;
    int updatesSeen_ = 0;
    bool done_ = false;
    bool disposed_ = false;
    std::shared_ptr<Texture2D> texture_;
    bool textureTried_ = false;

    friend struct WebRequestRegistry;
};

} // namespace engine

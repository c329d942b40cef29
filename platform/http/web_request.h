#pragma once
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

// A form of a POST: URL-encoded fields, or multipart once a binary part is added.
class WebForm {
public:
    struct Field {
        std::string name;
        std::string value;
    };
    struct BinaryPart {
        std::string name;
        std::vector<std::uint8_t> data;
        std::string fileName;
        std::string mimeType;
    };

    void AddField(std::string name, std::string value);
    void AddField(std::string name, long long value);
    void AddBinaryData(std::string name, std::vector<std::uint8_t> data, std::string fileName,
                       std::string mimeType);

    const std::vector<Field>& Fields() const { return fields_; }
    const std::vector<BinaryPart>& Parts() const { return parts_; }
    bool IsMultipart() const { return !parts_.empty(); }

    // "application/x-www-form-urlencoded" body of the fields, in the order they were added.
    std::string UrlEncoded() const;

private:
    std::vector<Field> fields_;
    std::vector<BinaryPart> parts_;
};

// Percent-encoding of one form value: letters, digits and "*-._" stay, a blank becomes "+".
std::string FormUrlEncode(const std::string& text);

enum class WebRequestResult { InProgress, Success, ConnectionError, ProtocolError };

class WebRequests;

// One HTTP(S) request. Made by Get/Post/PostRaw, started by WebRequests::Send (or its
// own Send), completed by the frame loop's poll; every result is read on the main thread.
class WebRequest : public std::enable_shared_from_this<WebRequest> {
public:
    using Completion = std::function<void(WebRequest&)>;

    static std::shared_ptr<WebRequest> Get(std::string url);
    static std::shared_ptr<WebRequest> Post(std::string url, WebForm form);
    // A POST whose body is sent as it stands (a JSON document, for example).
    static std::shared_ptr<WebRequest> PostRaw(std::string url, std::string body, std::string contentType);

    void SetRequestHeader(std::string name, std::string value);
    // Whole-transfer limit; 0 (the default) waits for as long as the transfer lasts.
    void SetTimeout(double seconds) { timeoutSeconds_ = seconds; }
    void SetConnectTimeout(double seconds) { connectTimeoutSeconds_ = seconds; }
    // Extra trusted certificates (PEM); the peer is always verified.
    void SetCaFile(std::string path) { caFile_ = std::move(path); }

    // Starts it through the process-wide manager; the completion runs in a later poll.
    void Send(Completion completion = nullptr);
    // Stops a running request: it ends at once as a connection error "Request aborted";
    // its completion is not called.
    void Abort();

    const std::string& url() const { return url_; }
    const std::string& method() const { return method_; }
    bool isDone() const { return result_ != WebRequestResult::InProgress && started_; }
    bool started() const { return started_; }
    WebRequestResult result() const { return result_; }
    bool succeeded() const { return result_ == WebRequestResult::Success; }
    long responseCode() const { return responseCode_; }
    // Empty on success; curl's text for a transport failure; "404 Not Found" for an HTTP error.
    const std::string& error() const { return error_; }
    // The reply body as text (UTF-8 as received); empty when no connection could be made.
    std::string text() const { return std::string(body_.begin(), body_.end()); }
    const std::vector<std::uint8_t>& data() const { return body_; }
    // 0..1; 1 once done. Unknown sizes stay at 0 until the end.
    float downloadProgress() const;
    std::string responseHeader(const std::string& name) const;  // case-insensitive; "" when absent

    const std::vector<std::pair<std::string, std::string>>& requestHeaders() const { return headers_; }
    const std::string& requestBody() const { return requestBody_; }
    const std::string& requestContentType() const { return contentType_; }
    const WebForm* form() const { return hasForm_ ? &form_ : nullptr; }
    double timeout() const { return timeoutSeconds_; }
    double connectTimeout() const { return connectTimeoutSeconds_; }
    const std::string& caFile() const { return caFile_; }

private:
    friend class WebRequests;
    WebRequest() = default;

    std::string url_;
    std::string method_ = "GET";
    std::vector<std::pair<std::string, std::string>> headers_;
    std::string requestBody_;
    std::string contentType_;
    WebForm form_;
    bool hasForm_ = false;
    double timeoutSeconds_ = 0;
    double connectTimeoutSeconds_ = 0;
    std::string caFile_;

    bool started_ = false;
    WebRequestResult result_ = WebRequestResult::InProgress;
    long responseCode_ = 0;
    std::string error_;
    std::string reason_;
    std::vector<std::uint8_t> body_;
    std::vector<std::pair<std::string, std::string>> responseHeaders_;
    double downloadedNow_ = 0;
    double downloadTotal_ = 0;
    WebRequests* manager_ = nullptr;
};

// The curl multi handle of the process. Poll() runs once per frame in the frame loop's
// EarlyUpdate phase (the hook is added on the first Send, and again after an engine reset);
// it never waits, and completions run inside it, on the main thread, in order of arrival.
class WebRequests {
public:
    WebRequests();
    ~WebRequests();
    WebRequests(const WebRequests&) = delete;
    WebRequests& operator=(const WebRequests&) = delete;

    static WebRequests& Instance();
    // Tests: aborts what runs and forgets the settings.
    static void ResetForTests();

    // Defaults for requests that set none of their own.
    void SetCaFile(std::string path) { caFile_ = std::move(path); }
    void SetDefaultTimeout(double seconds) { defaultTimeout_ = seconds; }

    void Send(const std::shared_ptr<WebRequest>& request, WebRequest::Completion completion = nullptr);
    void Poll();
    void Abort(WebRequest& request);
    void AbortAll();
    std::size_t InFlight() const { return running_.size(); }

    // Runs Poll() until the request is done or the frame limit is reached (tools and tests).
    bool PollUntilDone(const WebRequest& request, int maxFrames, int sleepMicros = 1000);

private:
    struct Running;
    void Finish(std::size_t index, int curlCode);
    static std::size_t OnBody(char* data, std::size_t size, std::size_t count, void* user);
    static std::size_t OnHeader(char* data, std::size_t size, std::size_t count, void* user);
    static int OnProgress(void* user, long long dltotal, long long dlnow, long long ultotal, long long ulnow);

    void EnsureFrameHook();

    void* multi_ = nullptr;
    // Alive while the engine holds our per-frame hook (the hook owns the other reference).
    std::weak_ptr<int> hookAlive_;
    std::vector<std::unique_ptr<Running>> running_;
    std::string caFile_;
    double defaultTimeout_ = 0;
};

/*
 * Builds request states ready for HttpClient::Start and looks up reply headers by name.
 */
#include "engine/net/HttpRequestState.h"

#include <algorithm>
#include <cctype>

#include "engine/net/WWWForm.h"

namespace engine {

std::shared_ptr<HttpRequestState> HttpRequestState::Get(std::string url) {
    auto state = std::make_shared<HttpRequestState>();
    state->method = HttpMethod::Get;
    state->url = std::move(url);
    return state;
}

std::shared_ptr<HttpRequestState> HttpRequestState::Post(std::string url, const WWWForm& form) {
    auto state = std::make_shared<HttpRequestState>();
    state->method = HttpMethod::Post;
    state->url = std::move(url);
    // Encoded right here, so the state keeps no reference to the form, which may be gone before
    // the request is sent.
    state->requestBody = form.Encode();
    state->contentType = std::string(WWWForm::ContentType);
    return state;
}

std::string HttpRequestState::ResponseHeader(std::string_view name) const {
    for (const auto& [key, value] : responseHeaders) {
        // Sizes are compared first because std::equal reads as many characters of name as key has:
        // etag matches ETag, ETags does not. The casts keep negative char values away from
        // tolower.
        if (key.size() == name.size() && std::equal(key.begin(), key.end(), name.begin(), [](char a, char b) {
                return std::tolower(static_cast<unsigned char>(a)) ==
                       std::tolower(static_cast<unsigned char>(b));
            })) {
            return value;
        }
    }
    return {};
}

} // namespace engine

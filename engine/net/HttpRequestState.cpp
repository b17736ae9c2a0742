#include "engine/net/HttpRequestState.h"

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
    state->requestBody = form.Encode();
    state->contentType = std::string(WWWForm::ContentType);
    return state;
}

void HttpRequestState::ResetOutcome() {
    result = WebResult::InProgress;
    error.clear();
    responseCode = 0;
    body.clear();
    isDone = false;
}

} // namespace engine

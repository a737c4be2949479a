// The catalogue's GET: one attempt, whole-exchange time limit, body cap enforced while
// reading (a chunked body announces no size, so libcurl's own size limit cannot help).
#include <algorithm>
#include <string>

#include <curl/curl.h>

#include "base/text.h"
#include "netclient/netclient.h"

namespace netclient {

namespace {

struct GetState {
  CURL* h = nullptr;
  size_t maxBody = 0;
  long status = 0;
  bool arrived = false;     // the final response's headers are complete
  bool capReached = false;  // we stopped reading on purpose
  bool hasLocation = false;  // the current response names a redirect target
  std::string body;
};

size_t OnHeader(char* data, size_t size, size_t n, void* user) {
  auto* st = static_cast<GetState*>(user);
  std::string_view line(data, size * n);
  if (line.starts_with("HTTP/")) st->hasLocation = false;  // a new response of a redirect chain
  if (line.size() > 9 && tx::EqualFold(line.substr(0, 9), "location:")) st->hasLocation = true;
  if (line == "\r\n" || line == "\n") {
    long code = 0;
    curl_easy_getinfo(st->h, CURLINFO_RESPONSE_CODE, &code);
    // libcurl follows a 3xx that names a target; the chain's last answer is the response.
    bool redirect = code >= 300 && code < 400 && st->hasLocation;
    if (code >= 200 && !redirect) {
      st->status = code;
      st->arrived = true;
      if (code != 200) return 0;  // the body is of no use: stop here
    }
  }
  return size * n;
}

size_t OnBody(char* data, size_t size, size_t n, void* user) {
  auto* st = static_cast<GetState*>(user);
  size_t len = size * n;
  size_t room = st->maxBody - st->body.size();
  st->body.append(data, std::min(len, room));
  if (len > room) {
    st->capReached = true;
    return 0;  // leave the rest unread
  }
  return len;
}

}  // namespace

tx::Result<Response> Get(std::string_view url, const std::vector<std::pair<std::string, std::string>>& headers,
                         const GetLimits& limits) {
  if (auto ok = CheckRequestURL(url); !ok) return tx::Fail(ok.error());
  Easy easy;
  if (!easy.get()) return tx::Fail("curl_easy_init failed");
  Configure(easy, url, limits.total);
  HeaderList hl;
  bool hasAccept = false;
  for (const auto& [k, v] : headers) {
    hl.Add(k, v);
    if (tx::EqualFold(k, "Accept")) hasAccept = true;
  }
  if (!hasAccept) hl.Remove("Accept");  // only the caller's headers go out
  CURL* h = easy.get();
  curl_easy_setopt(h, CURLOPT_HTTPHEADER, hl.get());
  GetState st;
  st.h = h;
  st.maxBody = limits.maxBody;
  curl_easy_setopt(h, CURLOPT_HEADERFUNCTION, OnHeader);
  curl_easy_setopt(h, CURLOPT_HEADERDATA, &st);
  curl_easy_setopt(h, CURLOPT_WRITEFUNCTION, OnBody);
  curl_easy_setopt(h, CURLOPT_WRITEDATA, &st);
  CURLcode code = Perform(easy, limits.total);

  if (!st.arrived) {
    if (code == CURLE_OK) return tx::Fail("no response");
    return tx::Fail(TransportError(easy, code));
  }
  Response r;
  r.status = st.status;
  if (r.status != 200) return r;
  r.body = std::move(st.body);
  if (code != CURLE_OK && !st.capReached) {
    r.hasReadError = true;
    r.readError = TransportError(easy, code);
  }
  return r;
}

}  // namespace netclient

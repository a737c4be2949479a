/*
 * Tests two netclient functions: ProxyFromEnvironment, driven by a table of environment settings
 * and URLs, and CheckRequestURL, through its accepted schemes and error texts. For each case,
 * ProxyEnv clears every proxy-related variable, sets only that case's pairs, and puts the previous
 * values back when it goes out of scope. An expected proxy of "" means the URL is fetched
 * directly. On Windows, cases that set two letter-case spellings of one name are skipped.
 */
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "base/text.h"
#include "netclient/netclient.h"
#include "platform/platform.h"

namespace {

// The names ProxyEnv clears and restores. REQUEST_METHOD is among them because, as the CGI case
// shows, its presence makes HTTP_PROXY ignored, so a value inherited from the shell would change
// other cases.
const char* kVars[] = {"HTTP_PROXY", "http_proxy", "HTTPS_PROXY", "https_proxy",
                       "NO_PROXY",   "no_proxy",   "REQUEST_METHOD"};

// Sets exactly the given proxy variables for one test and restores the old ones.
class ProxyEnv {
 public:
  // Saves every name in kVars before touching any of them, then unsets them all, so nothing from
  // the running shell leaks into a case. Pairs in `set` are applied in order, so a later pair with
  // the same name wins.
  explicit ProxyEnv(const std::vector<std::pair<std::string, std::string>>& set) {
    for (const char* v : kVars) {
      saved_.emplace_back(v, platform::Getenv(v));
      platform::Unsetenv(v);
    }
    for (const auto& [k, v] : set) platform::Setenv(k, v);
  }
  // A name that was absent before is unset again rather than set to "". The two differ here: an
  // empty HTTP_PROXY still counts as set, and the fallback case relies on that.
  ~ProxyEnv() {
    for (const auto& [k, v] : saved_) {
      if (v) platform::Setenv(k, *v);
      else platform::Unsetenv(k);
    }
  }

 private:
  // One entry per kVars name, in kVars order; nullopt means the variable was not set.
  std::vector<std::pair<std::string, std::optional<std::string>>> saved_;
};

struct Case {
  const char* name;
  std::vector<std::pair<std::string, std::string>> env;
  const char* url;
  // The expected proxy URL; "" means no proxy.
  const char* want;
};

TEST(ProxyFromEnvironment, ReadsTheVariablesLikeThePlatformClients) {
  const Case cases[] = {
      {"none set", {}, "http://a.example/x", ""},
      {"uppercase HTTP_PROXY is honoured", {{"HTTP_PROXY", "http://p:8080"}}, "http://a.example/x", "http://p:8080"},
      {"lowercase http_proxy", {{"http_proxy", "http://q:1"}}, "http://a.example/x", "http://q:1"},
      {"uppercase wins over lowercase", {{"HTTP_PROXY", "http://up:1"}, {"http_proxy", "http://low:1"}},
       "http://a.example/", "http://up:1"},
      {"empty uppercase falls back to lowercase", {{"HTTP_PROXY", ""}, {"http_proxy", "http://low:1"}},
       "http://a.example/", "http://low:1"},
      {"https uses HTTPS_PROXY only", {{"HTTP_PROXY", "http://p:1"}}, "https://a.example/", ""},
      {"https proxy", {{"HTTPS_PROXY", "http://s:3128"}}, "https://a.example/", "http://s:3128"},
      {"CGI environment ignores HTTP_PROXY", {{"HTTP_PROXY", "http://p:1"}, {"REQUEST_METHOD", "GET"}},
       "http://a.example/", ""},
      {"localhost never proxied", {{"HTTP_PROXY", "http://p:1"}}, "http://localhost:8080/", ""},
      {"loopback never proxied", {{"HTTP_PROXY", "http://p:1"}}, "http://127.0.0.1:8080/", ""},
      {"loopback v4 range", {{"HTTP_PROXY", "http://p:1"}}, "http://127.8.0.1/", ""},
      {"loopback v6", {{"HTTP_PROXY", "http://p:1"}}, "http://[::1]:80/", ""},
      {"NO_PROXY star", {{"HTTP_PROXY", "http://p:1"}, {"NO_PROXY", "*"}}, "http://a.example/", ""},
      {"NO_PROXY domain matches itself", {{"HTTP_PROXY", "http://p:1"}, {"NO_PROXY", "a.example"}},
       "http://a.example/", ""},
      {"NO_PROXY domain matches subdomains", {{"HTTP_PROXY", "http://p:1"}, {"NO_PROXY", "example"}},
       "http://a.example/", ""},
      {"NO_PROXY domain is not a bare suffix", {{"HTTP_PROXY", "http://p:1"}, {"NO_PROXY", "ample"}},
       "http://a.example/", "http://p:1"},
      {"NO_PROXY leading dot: subdomains only", {{"HTTP_PROXY", "http://p:1"}, {"NO_PROXY", ".a.example"}},
       "http://a.example/", "http://p:1"},
      {"NO_PROXY star-dot: subdomains", {{"HTTP_PROXY", "http://p:1"}, {"NO_PROXY", "*.a.example"}},
       "http://b.a.example/", ""},
      {"NO_PROXY with the right port", {{"HTTP_PROXY", "http://p:1"}, {"NO_PROXY", "a.example:8080"}},
       "http://a.example:8080/", ""},
      {"NO_PROXY with another port", {{"HTTP_PROXY", "http://p:1"}, {"NO_PROXY", "a.example:8080"}},
       "http://a.example/", "http://p:1"},
      {"NO_PROXY default port counts", {{"HTTPS_PROXY", "http://p:1"}, {"NO_PROXY", "a.example:443"}},
       "https://a.example/", ""},
      {"NO_PROXY list with blanks and case", {{"HTTP_PROXY", "http://p:1"}, {"no_proxy", " x.test , A.Example "}},
       "http://a.example/", ""},
      {"NO_PROXY CIDR", {{"HTTP_PROXY", "http://p:1"}, {"NO_PROXY", "10.0.0.0/8"}}, "http://10.2.3.4/", ""},
      {"NO_PROXY CIDR miss", {{"HTTP_PROXY", "http://p:1"}, {"NO_PROXY", "10.0.0.0/8"}}, "http://11.2.3.4/",
       "http://p:1"},
      {"NO_PROXY IP", {{"HTTP_PROXY", "http://p:1"}, {"NO_PROXY", "192.0.2.7"}}, "http://192.0.2.7:81/", ""},
      {"NO_PROXY v6", {{"HTTP_PROXY", "http://p:1"}, {"NO_PROXY", "2001:db8::1"}}, "http://[2001:db8::1]/", ""},
      {"host letter case ignored", {{"HTTP_PROXY", "http://p:1"}, {"NO_PROXY", "a.example"}}, "http://A.EXAMPLE/",
       ""},
  };
  // Each iteration builds and destroys its own ProxyEnv, so no case sees another case's variables.
  for (const auto& c : cases) {
#ifdef _WIN32
    // Windows keeps one variable per name whatever its letter case, so two spellings of
    // one name cannot both be set there.
    bool twoSpellings = false;
    for (const auto& a : c.env) {
      // Compares every pair, including each entry with itself, which the first != excludes. For
      // example, {"HTTP_PROXY", ...} with {"http_proxy", ...} folds equal, so the "uppercase wins"
      // and "empty uppercase" cases are skipped.
      for (const auto& b : c.env) twoSpellings |= a.first != b.first && tx::EqualFold(a.first, b.first);
    }
    if (twoSpellings) continue;
#endif
    ProxyEnv env(c.env);
    // The case name is streamed so that a failure says which row broke.
    EXPECT_EQ(netclient::ProxyFromEnvironment(c.url), c.want) << c.name;
  }
}

// The scheme is matched without regard to letter case, so "HTTP" passes. A refused scheme is
// quoted in the error.
TEST(CheckRequestURL, RefusesWhatCannotBeARequest) {
  EXPECT_TRUE(netclient::CheckRequestURL("https://www.tarvex.example/manifest.json"));
  EXPECT_TRUE(netclient::CheckRequestURL("HTTP://a.example/"));
  auto ftp = netclient::CheckRequestURL("ftp://a.example/x");
  ASSERT_FALSE(ftp);
  EXPECT_EQ(ftp.error().text(), "unsupported protocol scheme \"ftp\"");
  auto file = netclient::CheckRequestURL("file:///etc/passwd");
  ASSERT_FALSE(file);
  EXPECT_EQ(file.error().text(), "unsupported protocol scheme \"file\"");
  auto bad = netclient::CheckRequestURL("http://[::1");
  ASSERT_FALSE(bad);
  // Only the prefix is checked; the text after `parse "<url>": ` is the parser's own cause.
  EXPECT_TRUE(bad.error().text().starts_with("parse \"http://[::1\": ")) << bad.error().text();
}

}  // namespace

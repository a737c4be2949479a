// Errors as values.
//
// An Error carries the text the user sees and, optionally, the error it wraps (whose
// text its own normally ends with), so callers can still ask what happened underneath. A kind is
// attached where callers must decide something (the pause error, a missing file,
// a transient network failure). Errors are cheap to copy: the cause is shared.
#pragma once

#include <expected>
#include <memory>
#include <string>
#include <utility>

#include <fmt/format.h>

namespace tx {

enum class ErrorKind {
  Other,
  Paused,      // the pause error: text exactly "paused"
  NotExist,    // a file or folder that is not there
  Exist,       // a file or folder that is already there
  Permission,  // the OS refused access
  Transient,   // a network failure worth retrying
  NoSpace,     // the volume is full, or would be by the work asked for
  Escape,      // a path whose real location leaves the folder it must stay under
  Unsupported, // a package kind that cannot be extracted
};

class Error {
 public:
  Error() = default;
  explicit Error(std::string text, ErrorKind kind = ErrorKind::Other, int sys = 0)
      : text_(std::move(text)), kind_(kind), sys_(sys) {}

  // An error whose text is `text` and which wraps `cause`; `text` normally ends with
  // the cause's text (the caller formats it, so the cause may also sit mid-text).
  static Error Wrap(std::string text, const Error& cause) {
    Error e(std::move(text), ErrorKind::Other);
    e.cause_ = std::make_shared<Error>(cause);
    return e;
  }
  // Convenience for the common "<prefix><cause text>" shape.
  static Error Prefix(std::string_view prefix, const Error& cause) {
    return Wrap(std::string(prefix) + cause.text(), cause);
  }

  const std::string& text() const { return text_; }
  ErrorKind kind() const { return kind_; }
  int sys() const { return sys_; }  // OS error number, 0 when none
  const Error* cause() const { return cause_.get(); }

  // True when this error or any error it wraps has kind `k`.
  bool Is(ErrorKind k) const {
    for (const Error* e = this; e; e = e->cause()) {
      if (e->kind_ == k) return true;
    }
    return false;
  }
  // The innermost OS error number in the chain, 0 when none.
  int SysCode() const {
    for (const Error* e = this; e; e = e->cause()) {
      if (e->sys_ != 0) return e->sys_;
    }
    return 0;
  }

 private:
  std::string text_;
  ErrorKind kind_ = ErrorKind::Other;
  int sys_ = 0;
  std::shared_ptr<const Error> cause_;
};

template <class T>
using Result = std::expected<T, Error>;
using Status = std::expected<void, Error>;

inline std::unexpected<Error> Fail(std::string text, ErrorKind kind = ErrorKind::Other) {
  return std::unexpected(Error(std::move(text), kind));
}
inline std::unexpected<Error> Fail(Error e) { return std::unexpected(std::move(e)); }

// The pause error shared by the downloader and the queue.
inline Error PausedError() { return Error("paused", ErrorKind::Paused); }

// fmt-style formatting into an Error: Errorf("unknown component {}", id).
template <class... Args>
Error Errorf(fmt::format_string<Args...> f, Args&&... args) {
  return Error(fmt::format(f, std::forward<Args>(args)...));
}

inline Status Ok() { return {}; }

}  // namespace tx

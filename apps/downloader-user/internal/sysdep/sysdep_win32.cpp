// Windows: the shell's own handlers through ShellExecuteExW. An address opens with its
// registered handler, a folder in Explorer, a file as if double-clicked. No command
// interpreter is involved; the text goes to the shell as one item.
#include "internal/sysdep/sysdep.h"

#include <windows.h>
#include <objbase.h>
#include <shellapi.h>

#include <string>

#include "platform/utf16.h"
#include "winpath/winpath.h"

namespace sysdep {

namespace {

std::string Reason(DWORD code) {
  switch (code) {
    case ERROR_FILE_NOT_FOUND: case ERROR_PATH_NOT_FOUND: return "no such file or directory";
    case ERROR_ACCESS_DENIED: return "permission denied";
    case ERROR_NO_ASSOCIATION: return "no application is associated with the file";
    default: return "winapi error #" + std::to_string(code);
  }
}

// One argument quoted for the receiving program's command line.
std::wstring QuoteArg(const std::wstring& a) {
  std::wstring out = L"\"";
  size_t bs = 0;
  for (wchar_t c : a) {
    if (c == L'\\') { ++bs; continue; }
    out.append(c == L'"' ? bs * 2 + 1 : bs, L'\\');
    bs = 0;
    out.push_back(c);
  }
  out.append(bs * 2, L'\\');
  out.push_back(L'"');
  return out;
}

tx::Status Shell(const std::string& what, const std::wstring& file, const std::wstring& params,
                 const std::wstring& dir) {
  // Some handlers are COM objects; a thread without COM set up would make them fail.
  const HRESULT co = CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED | COINIT_DISABLE_OLE1DDE);
  SHELLEXECUTEINFOW info{};
  info.cbSize = sizeof info;
  info.fMask = SEE_MASK_NOASYNC | SEE_MASK_FLAG_NO_UI;
  info.lpVerb = L"open";
  info.lpFile = file.c_str();
  info.lpParameters = params.empty() ? nullptr : params.c_str();
  info.lpDirectory = dir.empty() ? nullptr : dir.c_str();
  info.nShow = SW_SHOWNORMAL;
  const bool ok = ShellExecuteExW(&info);
  const DWORD err = ok ? 0 : GetLastError();
  if (SUCCEEDED(co)) CoUninitialize();
  if (!ok) {
    const bool missing = err == ERROR_FILE_NOT_FOUND || err == ERROR_PATH_NOT_FOUND;
    return tx::Fail(tx::Error("start " + what + ": " + Reason(err),
                              missing ? tx::ErrorKind::NotExist : tx::ErrorKind::Other, static_cast<int>(err)));
  }
  return {};
}

}  // namespace

tx::Status OpenURL(const std::string& address) { return Shell(address, platform::ToUtf16(address), L"", L""); }

// Explorer is given the folder as its argument, so a missing folder is passed on
// unchanged (Explorer shows its default view) instead of failing here.
tx::Status OpenFolder(const std::string& path) {
  return Shell(path, L"explorer.exe", QuoteArg(platform::ToUtf16(path)), L"");
}

tx::Status RunFile(const std::string& path) {
  return Shell(path, platform::ToUtf16(path), L"", platform::ToUtf16(winpath::Dir(path)));
}

}  // namespace sysdep

// Writes small seed corpora for the fuzz targets: fuzz_seeds <host folder>.
// Creates <folder>/zip, <folder>/tar and <folder>/package_ext.
#include <cstdio>
#include <string>
#include <vector>

#include "archivex/testing/archive_builders.h"
#include "platform/platform.h"

namespace b = archivex::testing;

namespace {

// A failed write is reported but does not stop the run, so the remaining seeds are still written.
void put(const std::string& path, const std::string& data) {
  if (!platform::WriteFile(path, data)) std::fprintf(stderr, "cannot write %s\n", path.c_str());
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: fuzz_seeds FOLDER\n");
    return 2;
  }
  const std::string dir = argv[1];
  // Failures are ignored; a missing folder shows up only through put's messages or the discarded
  // WriteZip result.
  for (const char* sub : {"/zip", "/tar", "/package_ext"}) (void)platform::MkdirAll(dir + sub);

  // Zip seeds: a tree with an executable mode and a folder entry; non-ASCII names with differing
  // creator and flag fields, a comment and a stored entry; a parent-escaping name; dotted,
  // absolute and backslash names; and an empty archive.
  const std::vector<std::vector<b::ZipItem>> zips = {
      {{.name = "bin/tool", .data = "#!/bin/sh\necho hi\n", .externalAttrs = b::UnixAttrs(0100755)},
       {.name = "docs/", .data = ""},
       {.name = "docs/readme.txt", .data = std::string(3000, 'r')}},
      {{.name = "\xd6\xd0\xce\xc4/\xcb\xb5\xc3\xf7.txt", .data = "gbk", .creator = 0},
       {.name = "caf\xc3\xa9.txt", .data = "utf8", .flag = 0x0800, .comment = "c"},
       {.name = "raw.bin", .data = "stored", .deflate = false}},
      {{.name = "../evil.txt", .data = "x"}},
      {{.name = "a/..", .data = "x"}, {.name = "/abs/x", .data = "y"}, {.name = "d\\e", .data = "z"}},
      {},
  };
  for (size_t i = 0; i < zips.size(); ++i) {
    (void)b::WriteZip(dir + "/zip/seed" + std::to_string(i) + ".zip", zips[i]);
  }

  // Tar seeds: a normal tree, a symbolic link to an absolute path followed by an entry through it
  // and a hard link, parent-escaping names, a mode of zero, and names prefixed with "./".
  const std::vector<std::vector<b::TarItem>> tars = {
      {{.name = "./bin/tool", .data = "tool", .mode = 0755},
       {.name = "dir/", .type = '5'},
       {.name = "dir/f.txt", .data = std::string(1500, 'f')}},
      {{.name = "link", .type = '2', .linkname = "/etc"},
       {.name = "link/x", .data = "x"},
       {.name = "hard", .type = '1', .linkname = "../x"}},
      {{.name = "../x", .data = "x"}},
      {{.name = "..", .type = '5'}},
      {{.name = "zero", .data = "z", .mode = 0}},
      {{.name = "./", .type = '5'},
       {.name = "./docs/", .type = '5'},
       {.name = "./docs/readme.txt", .data = "r"},
       {.name = "./raw.bin", .data = "raw"}},
  };
  for (size_t i = 0; i < tars.size(); ++i) {
    const std::string tar = b::MakeTar(tars[i]);
    const std::string base = dir + "/tar/seed" + std::to_string(i);
    // The first byte is fuzz_tar's mode: 0 and 1 precede compressed data, 2 and 3 the bare tar
    // that the harness compresses itself, so each tar list yields four seeds.
    put(base + "-xz", std::string(1, '\0') + b::CompressXZ(tar));
    put(base + "-zst", std::string(1, '\1') + b::CompressZstd(tar));
    put(base + "-tar-xz", std::string(1, '\2') + tar);
    put(base + "-tar-zst", std::string(1, '\3') + tar);
  }

  // Addresses with a query, userinfo with an IPv6 zone and percent-escaped dots, a Windows path,
  // an opaque scheme and a scheme-relative path.
  const char* urls[] = {
      "https://cdn.example/dl/tool.txz?sig=abc",
      "https://user:pw@[::1%25en0]:8080/a%2Etar%2Ezst#frag",
      "C:\\pkgs\\Tool.TAR.XZ",
      "mailto:x.zst",
      "//host/path/setup.exe",
  };
  for (size_t i = 0; i < std::size(urls); ++i) {
    put(dir + "/package_ext/seed" + std::to_string(i), urls[i]);
  }
  return 0;
}

// The GUI tests' entry: GTK needs a display and the main thread marked before any test.
#include <cstdio>

#include <gtest/gtest.h>
#include <gtk/gtk.h>

#include "shell/gtk/main_thread.h"

int main(int argc, char** argv) {
  ::testing::InitGoogleTest(&argc, argv);
  if (!gtk_init_check(&argc, &argv)) {
    std::fprintf(stderr, "no display: run under testing/with_xvfb.sh\n");
    return 1;
  }
  shell::MarkMainThread();
  return RUN_ALL_TESTS();
}

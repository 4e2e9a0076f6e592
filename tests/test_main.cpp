// The tests' entry: FLYOVER_SPAN_PATH picks the span walk of every test that
// does not force one, as it does for the hosts.
#include <gtest/gtest.h>

#include "host/run/span_path_env.h"

int main(int argc, char** argv) {
  ::testing::InitGoogleTest(&argc, argv);
  flyover::span_path_from_environment();
  return RUN_ALL_TESTS();
}

// Repeats for keys that a host holds down itself (on-screen buttons, game
// controller buttons), where no keyboard's typematic sends them: after a
// delay, the key's press bytes again at a steady rate, timed in passes.
#pragma once
#include <functional>
#include <vector>

namespace flyover {

class Typematic {
 public:
  // A PC keyboard's usual setting: half a second, then about ten a second.
  static constexpr int kDelayPasses = 35;
  static constexpr int kRepeatPasses = 7;

  void hold(int key);
  void let_go(int key);
  void let_go_all() { held_.clear(); }

  // Counts one pass and calls `repeat` for every held key that repeats
  // before it, in the order the keys went down.
  void pass(const std::function<void(int key)>& repeat);

 private:
  struct Held {
    int key;
    int passes;  // since it went down
  };
  std::vector<Held> held_;
};

}  // namespace flyover

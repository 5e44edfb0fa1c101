// The wait for a key as a naive port would write it: ask the keyboard
// (standard input, a terminal) whether a key is there, without blocking, over
// and over. The benchmarks measure what this costs against the program's own
// blocking wait.
#include <poll.h>
#include <unistd.h>

int main() {
  for (;;) {
    pollfd keyboard{STDIN_FILENO, POLLIN, 0};
    if (::poll(&keyboard, 1, 0) > 0 && (keyboard.revents & POLLIN) != 0) {
      char key;
      if (::read(STDIN_FILENO, &key, 1) <= 0) return 0;
    }
  }
}

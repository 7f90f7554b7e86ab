// A program under test that answers at once: it reads its standard input to
// the end, prints "{}" and exits 0. Run as decoder and encoder, it makes the
// programs' own work vanish, so what remains of a run is the cost of starting
// processes plus the tester's own overhead.
//
// Only raw system calls and no C++ streams, so that its start is as cheap as
// a dynamically linked program's start can be.

#include <unistd.h>

#include <cerrno>

int main() {
  char buf[65536];
  for (;;) {
    ssize_t n = ::read(0, buf, sizeof buf);
    if (n > 0) continue;
    if (n < 0 && errno == EINTR) continue;
    break;
  }
  static const char kAnswer[] = "{}\n";
  return ::write(1, kAnswer, sizeof kAnswer - 1) == sizeof kAnswer - 1 ? 0 : 2;
}

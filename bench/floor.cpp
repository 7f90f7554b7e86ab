// The floor of a conformance run: the least any tester can do for the same
// tests. It starts the decoder for every valid and invalid test and the
// encoder for every encoder test, at most -parallel at a time, writes each
// its input file, reads everything it prints and reaps it. Nothing is judged,
// nothing is reported; the time it takes is what starting the programs costs.
//
//   floor -parallel=N -corpus=DIR -list=FILE -decoder=CMD [-encoder=CMD]
//
// FILE is a file list as `specprobe list` prints it (valid/X.json,
// valid/X.toml, invalid/X.toml). The decoder gets DIR/valid/X.toml and
// DIR/invalid/X.toml, the encoder DIR/valid/X.json, in the order the tester
// runs them: valid tests, then encoder tests, then invalid tests. Commands are
// split on spaces, like the tester's -decoder and -encoder.
//
// -parallel threads take the programs in turn, like the tester's tasks; each
// starts one program, moves its bytes in a poll loop and reaps it. Starting
// from several threads matters: while one thread waits for its child to
// leave posix_spawn (to exec), the others go on. A one-line summary goes to
// standard error.

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

extern char** environ;

namespace {

struct Options {
  long parallel = 1;
  std::string corpus;
  std::string list;
  std::vector<std::string> decoder;
  std::vector<std::string> encoder;
};

struct Job {
  const std::vector<char*>* argv;
  std::string input;
};

[[noreturn]] void die(const std::string& text) {
  std::fprintf(stderr, "floor: %s\n", text.c_str());
  std::exit(2);
}

std::vector<std::string> splitWords(std::string_view s) {
  std::vector<std::string> words;
  std::istringstream in{std::string(s)};
  for (std::string w; in >> w;) words.push_back(w);
  return words;
}

Options parseArgs(int argc, char** argv) {
  Options o;
  for (int i = 1; i < argc; i++) {
    std::string_view a = argv[i];
    auto value = [&](std::string_view flag) -> const char* {
      if (a.substr(0, flag.size()) != flag) return nullptr;
      return argv[i] + flag.size();
    };
    if (const char* v = value("-parallel=")) {
      o.parallel = std::strtol(v, nullptr, 10);
    } else if (const char* v = value("-corpus=")) {
      o.corpus = v;
    } else if (const char* v = value("-list=")) {
      o.list = v;
    } else if (const char* v = value("-decoder=")) {
      o.decoder = splitWords(v);
    } else if (const char* v = value("-encoder=")) {
      o.encoder = splitWords(v);
    } else {
      die("usage: floor -parallel=N -corpus=DIR -list=FILE -decoder=CMD [-encoder=CMD]");
    }
  }
  if (o.parallel < 1 || o.corpus.empty() || o.list.empty() || o.decoder.empty())
    die("-parallel (at least 1), -corpus, -list and -decoder are required");
  return o;
}

std::string readFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) die("cannot read " + path);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

bool endsWith(std::string_view s, std::string_view end) {
  return s.size() >= end.size() && s.substr(s.size() - end.size()) == end;
}

std::vector<char*> argvOf(std::vector<std::string>& words) {
  std::vector<char*> argv;
  for (std::string& w : words) argv.push_back(w.data());
  argv.push_back(nullptr);
  return argv;
}

// The inputs are read before the first start, so that the loop below only
// starts programs and moves bytes.
std::vector<Job> loadJobs(const Options& o, const std::vector<char*>& decoder,
                          const std::vector<char*>& encoder) {
  std::ifstream list(o.list);
  if (!list) die("cannot read " + o.list);
  std::vector<std::string> valid, invalid;
  for (std::string line; std::getline(list, line);) {
    if (!endsWith(line, ".toml")) continue;
    std::string name = line.substr(0, line.size() - 5);
    if (name.rfind("valid/", 0) == 0) valid.push_back(name);
    if (name.rfind("invalid/", 0) == 0) invalid.push_back(name);
  }
  std::vector<Job> jobs;
  for (const auto& n : valid) jobs.push_back({&decoder, readFile(o.corpus + "/" + n + ".toml")});
  if (!o.encoder.empty())
    for (const auto& n : valid) jobs.push_back({&encoder, readFile(o.corpus + "/" + n + ".json")});
  for (const auto& n : invalid) jobs.push_back({&decoder, readFile(o.corpus + "/" + n + ".toml")});
  return jobs;
}

void closeFd(int& fd) {
  if (fd >= 0) ::close(fd);
  fd = -1;
}

// What every worker adds up.
struct Tally {
  std::atomic<size_t> exit0{0}, exit1{0}, other{0};
  std::atomic<long> maxRSS{0};
};

void writeInput(int& fd, const std::string& input, size_t& written) {
  while (written < input.size()) {
    ssize_t n = ::write(fd, input.data() + written, input.size() - written);
    if (n > 0) {
      written += static_cast<size_t>(n);
    } else if (n < 0 && errno == EINTR) {
      continue;
    } else if (n < 0 && errno == EAGAIN) {
      return;
    } else {
      break;  // the program stopped reading: it has what it wanted
    }
  }
  closeFd(fd);
}

void readOutput(int& fd, std::string& buf) {
  char chunk[65536];
  for (;;) {
    ssize_t n = ::read(fd, chunk, sizeof chunk);
    if (n > 0) {
      buf.append(chunk, static_cast<size_t>(n));
    } else if (n < 0 && errno == EINTR) {
      continue;
    } else if (n < 0 && errno == EAGAIN) {
      return;
    } else {
      closeFd(fd);
      return;
    }
  }
}

// One program: start it, write its input and read both outputs in one poll
// loop until both reach their end, then reap it.
void runOne(const Job& job, std::string& out, std::string& err, Tally& tally) {
  int in[2], o[2], e[2];
  if (pipe2(in, O_CLOEXEC) || pipe2(o, O_CLOEXEC) || pipe2(e, O_CLOEXEC)) die("pipe failed");
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, in[0], 0);
  posix_spawn_file_actions_adddup2(&actions, o[1], 1);
  posix_spawn_file_actions_adddup2(&actions, e[1], 2);
  const std::vector<char*>& argv = *job.argv;
  pid_t pid = 0;
  int rc = posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  ::close(in[0]);
  ::close(o[1]);
  ::close(e[1]);
  if (rc != 0) die(std::string("cannot start ") + argv[0] + ": " + std::strerror(rc));
  int inFd = in[1], outFd = o[0], errFd = e[0];
  for (int fd : {inFd, outFd, errFd}) fcntl(fd, F_SETFL, O_NONBLOCK);
  if (job.input.empty()) closeFd(inFd);

  out.clear();
  err.clear();
  size_t written = 0;
  while (outFd >= 0 || errFd >= 0) {
    pollfd fds[3];
    nfds_t n = 0;
    if (inFd >= 0) fds[n++] = {inFd, POLLOUT, 0};
    if (outFd >= 0) fds[n++] = {outFd, POLLIN, 0};
    if (errFd >= 0) fds[n++] = {errFd, POLLIN, 0};
    if (::poll(fds, n, -1) < 0) {
      if (errno == EINTR) continue;
      die("poll failed");
    }
    for (nfds_t i = 0; i < n; i++) {
      if (fds[i].revents == 0) continue;
      if (fds[i].fd == inFd)
        writeInput(inFd, job.input, written);
      else if (fds[i].fd == outFd)
        readOutput(outFd, out);
      else if (fds[i].fd == errFd)
        readOutput(errFd, err);
    }
  }
  closeFd(inFd);

  int status = 0;
  rusage ru{};
  while (wait4(pid, &status, 0, &ru) < 0 && errno == EINTR) {
  }
  if (WIFEXITED(status) && WEXITSTATUS(status) == 0)
    tally.exit0++;
  else if (WIFEXITED(status) && WEXITSTATUS(status) == 1)
    tally.exit1++;
  else
    tally.other++;
  for (long seen = tally.maxRSS; ru.ru_maxrss > seen;)
    if (tally.maxRSS.compare_exchange_weak(seen, ru.ru_maxrss)) break;
}

}  // namespace

int main(int argc, char** argv) {
  // A program that exits before reading all its input must not kill us.
  signal(SIGPIPE, SIG_IGN);
  Options o = parseArgs(argc, argv);
  std::vector<char*> decoder = argvOf(o.decoder), encoder = argvOf(o.encoder);
  const std::vector<Job> jobs = loadJobs(o, decoder, encoder);

  std::atomic<size_t> next{0};
  Tally tally;
  std::vector<std::thread> workers;
  for (long i = 0; i < o.parallel; i++) {
    workers.emplace_back([&] {
      std::string out, err;
      for (size_t j; (j = next++) < jobs.size();) runOne(jobs[j], out, err, tally);
    });
  }
  for (std::thread& w : workers) w.join();
  std::fprintf(
      stderr, "floor: %zu runs (exit 0: %zu, exit 1: %zu, other: %zu), max child RSS %ld KiB\n",
      jobs.size(), tally.exit0.load(), tally.exit1.load(), tally.other.load(), tally.maxRSS.load());
  return 0;
}

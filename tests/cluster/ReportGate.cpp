// Holds the tasks of a job array back through their reports, so that a cancellation cuts the
// run at a point that never depends on the machine's speed.
//
//   slurm_report_gate LINES OUT-DIR NOTICE-PREFIX FIFO... -- CANCEL-COMMAND...
//
// Each FIFO is one task's --report. Its pipe is made one page long and every line the tasks
// write is longer than half a page, so a task is never more than one line ahead of what the
// gate has read. The gate reads until it has LINES lines and a line from every task, then
// stops reading and runs CANCEL-COMMAND. It reads on only once every task still running has
// written its stop notice ("stopping") to NOTICE-PREFIX<i>.out, its output file, so that no
// task takes a new input after the cut; then it drains every FIFO to its end. What each FIFO
// gave is kept in OUT-DIR under the FIFO's name. Exits 0, or 1 with a reason when something
// did not happen within the time allowed.

#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace {

constexpr int kPage = 4096;
constexpr auto kAllowed = std::chrono::minutes(5);

struct Task {
  std::string fifo;
  std::string notice;
  int fd = -1;
  std::string lines;
  std::size_t count = 0;
  bool ended = false;    // its writer came and went
  bool drained = false;  // and everything it wrote was read
};

bool Contains(const std::string& path, const std::string& text) {
  std::ifstream file(path);
  std::stringstream content;
  content << file.rdbuf();
  return content.str().find(text) != std::string::npos;
}

// One poll over the tasks' FIFOs; reads what is there when `read` is set.
void Step(std::vector<Task>& tasks, bool read) {
  std::vector<pollfd> polls;
  for (Task& task : tasks) polls.push_back({task.fd, static_cast<short>(read && !task.drained ? POLLIN : 0), 0});
  if (poll(polls.data(), polls.size(), 100) <= 0) return;
  for (std::size_t i = 0; i < tasks.size(); ++i) {
    Task& task = tasks[i];
    // A hang-up comes only once a writer has closed; data it left may still wait.
    if ((polls[i].revents & POLLHUP) != 0) task.ended = true;
    if (!read || task.drained || (polls[i].revents & (POLLIN | POLLHUP)) == 0) continue;
    char buffer[kPage];
    const ssize_t n = ::read(task.fd, buffer, sizeof buffer);
    if (n == 0) task.drained = true;
    if (n <= 0) continue;
    task.lines.append(buffer, static_cast<std::size_t>(n));
    for (ssize_t k = 0; k < n; ++k) task.count += buffer[k] == '\n' ? 1 : 0;
  }
}

int Fail(const std::string& reason) {
  std::fprintf(stderr, "slurm_report_gate: %s\n", reason.c_str());
  return 1;
}

}  // namespace

int main(int argc, char** argv) {
  std::vector<std::string> args(argv + 1, argv + argc);
  std::size_t dashes = 0;
  while (dashes < args.size() && args[dashes] != "--") ++dashes;
  if (args.size() < 6 || dashes < 4 || dashes + 1 >= args.size()) {
    return Fail("usage: slurm_report_gate LINES OUT-DIR NOTICE-PREFIX FIFO... -- CANCEL-COMMAND...");
  }
  const std::size_t wanted = std::strtoul(args[0].c_str(), nullptr, 10);
  const std::string outDir = args[1];
  std::string cancel;
  for (std::size_t i = dashes + 1; i < args.size(); ++i) cancel += (cancel.empty() ? "" : " ") + args[i];

  std::vector<Task> tasks;
  for (std::size_t i = 3; i < dashes; ++i) {
    Task task;
    task.fifo = args[i];
    task.notice = args[2] + std::to_string(i - 3) + ".out";
    task.fd = open(task.fifo.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (task.fd < 0 || fcntl(task.fd, F_SETPIPE_SZ, kPage) != kPage) return Fail("cannot open " + task.fifo);
    tasks.push_back(task);
  }
  const auto deadline = std::chrono::steady_clock::now() + kAllowed;
  const auto late = [&] { return std::chrono::steady_clock::now() > deadline; };

  // Up to the cut: enough lines, and every task under way.
  for (;;) {
    std::size_t total = 0, started = 0;
    for (const Task& task : tasks) {
      total += task.count;
      started += task.count > 0 ? 1 : 0;
    }
    if (total >= wanted && started == tasks.size()) break;
    if (late()) return Fail("the reports held " + std::to_string(total) + " lines when the time ran out");
    Step(tasks, true);
  }
  std::size_t atCut = 0;
  for (const Task& task : tasks) atCut += task.count;
  if (std::system(cancel.c_str()) != 0) return Fail("'" + cancel + "' failed");

  // Held until each task has seen the signal or ended.
  for (;;) {
    bool all = true;
    for (Task& task : tasks) all = all && (task.ended || Contains(task.notice, "stopping"));
    if (all) break;
    if (late()) return Fail("a task neither ended nor acknowledged the cancellation");
    Step(tasks, false);
  }
  // Then everything to its end.
  for (;;) {
    bool all = true;
    for (const Task& task : tasks) all = all && task.drained;
    if (all) break;
    if (late()) return Fail("a task's report did not end");
    Step(tasks, true);
  }
  for (const Task& task : tasks) {
    const std::string name = task.fifo.substr(task.fifo.rfind('/') + 1);
    std::ofstream(outDir + "/" + name, std::ios::binary) << task.lines;
  }
  std::printf("slurm_report_gate: cut at %zu lines, then waited for every task's stop notice\n", atCut);
  return 0;
}

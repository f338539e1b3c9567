// Exclusive use of the table: of two copies started together exactly one runs
// and the other ends at once with 0, touching nothing; a lock held by another
// program, be it a record lock (classic or open-file-description) or a flock,
// keeps the program out the same way; and while the program runs, its own locks
// (an open-file-description lock on the whole file and a flock) keep everybody
// else out.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>

#include "tests/reliability/reliability.h"
#include "tests/support/temp_dir.h"

namespace rel {
namespace {

using e2e::PtySession;

// The file's bytes and its modification time: a write of the same bytes shows too.
struct Stamp {
  std::string bytes;
  std::filesystem::file_time_type mtime;
  friend bool operator==(const Stamp&, const Stamp&) = default;
};

Stamp stamp(const std::filesystem::path& file) {
  return {read_bytes(file), std::filesystem::last_write_time(file)};
}

class Exclusive : public ::testing::Test {
 protected:
  void SetUp() override {
    write_table(dir_ / "ITENS.dbf",
                {{1, "Produto 0000000001", 12.5, 2, rt::date_from_dbf("20240510"), false},
                 {2, "Produto 0000000002", 3.25, 1, rt::date_from_dbf("20240511"), true}});
  }
  Launch launch() const {
    Launch how;
    how.dir = dir_.path();
    how.wait_for_form = false;
    return how;
  }
  // Leaves the running copy through the form and the browse.
  static void leave(PtySession& s) {
    ASSERT_TRUE(s.wait_for_text(kEntryMessage)) << s.screen_text();
    ASSERT_EQ(type(s, kEsc), Answer::kShown);
    s.send(kEsc);
    EXPECT_EQ(s.wait_exit(), 0);
  }
  testsupport::TempDir dir_;
};

TEST_F(Exclusive, OfTwoCopiesStartedTogetherExactlyOneRuns) {
  const Stamp before = stamp(dir_ / "ITENS.dbf");
  constexpr int kRounds = 30;
  int first_won = 0;
  for (int round = 0; round < kRounds; ++round) {
    auto a = start_program(launch());
    auto b = start_program(launch());
    // The copy that does not get the table ends by itself; the other waits for keys.
    std::optional<int> a_code, b_code;
    for (int i = 0; i < 500 && !a_code && !b_code; ++i) {
      a->pump(5);
      b->pump(5);
      a_code = a->wait_exit(0);
      b_code = b->wait_exit(0);
    }
    ASSERT_TRUE(a_code.has_value() != b_code.has_value()) << "round " << round << ": both or neither ended";
    PtySession& loser = a_code ? *a : *b;
    PtySession& winner = a_code ? *b : *a;
    first_won += a_code ? 0 : 1;
    EXPECT_EQ(a_code ? *a_code : *b_code, 0) << "round " << round;
    EXPECT_EQ(loser.stderr_text(), "") << "round " << round;
    EXPECT_TRUE(stamp(dir_ / "ITENS.dbf") == before) << "round " << round << ": the file changed";
    ASSERT_TRUE(winner.running());
    leave(winner);
    ASSERT_TRUE(stamp(dir_ / "ITENS.dbf") == before) << "round " << round << ": the file changed";
  }
  std::printf("[ exclusive ] %d rounds: the copy started first ran %d times, the second %d times\n", kRounds,
              first_won, kRounds - first_won);
}

// The ways another program keeps a file to itself.
enum class LockKind { kRecordWrite, kRecordRead, kDescriptionWrite, kFlockExclusive, kFlockShared };

const char* name_of(LockKind kind) {
  switch (kind) {
    case LockKind::kRecordWrite:
      return "classic record write lock";
    case LockKind::kRecordRead:
      return "classic record read lock";
    case LockKind::kDescriptionWrite:
      return "open-file-description write lock";
    case LockKind::kFlockExclusive:
      return "flock LOCK_EX";
    case LockKind::kFlockShared:
      return "flock LOCK_SH";
  }
  return "?";
}

// Takes a lock of `kind` on the whole file behind `fd`; true when it is held.
bool take_lock(int fd, LockKind kind) {
  struct flock lock {};
  lock.l_whence = SEEK_SET;
  switch (kind) {
    case LockKind::kRecordWrite:
      lock.l_type = F_WRLCK;
      return ::fcntl(fd, F_SETLK, &lock) == 0;
    case LockKind::kRecordRead:
      lock.l_type = F_RDLCK;
      return ::fcntl(fd, F_SETLK, &lock) == 0;
    case LockKind::kDescriptionWrite:
      lock.l_type = F_WRLCK;
      return ::fcntl(fd, F_OFD_SETLK, &lock) == 0;
    case LockKind::kFlockExclusive:
      return ::flock(fd, LOCK_EX | LOCK_NB) == 0;
    case LockKind::kFlockShared:
      return ::flock(fd, LOCK_SH | LOCK_NB) == 0;
  }
  return false;
}

// A lock of `kind` on the whole file, held by a child process (another program)
// until it is told to let go.
class LockHolder {
 public:
  LockHolder(const std::filesystem::path& file, LockKind kind) {
    int ready[2], release[2];
    if (::pipe(ready) != 0 || ::pipe(release) != 0) throw std::runtime_error("pipe");
    pid_ = ::fork();
    if (pid_ == 0) {
      ::close(ready[0]);
      ::close(release[1]);  // so that the parent's close is seen as the end of the pipe
      int fd = ::open(file.c_str(), kind == LockKind::kRecordRead ? O_RDONLY : O_RDWR);
      char ok = (fd >= 0 && take_lock(fd, kind)) ? 'y' : 'n';
      [[maybe_unused]] ssize_t w = ::write(ready[1], &ok, 1);
      char c;
      [[maybe_unused]] ssize_t r = ::read(release[0], &c, 1);
      ::_exit(0);
    }
    ::close(ready[1]);
    ::close(release[0]);
    release_ = release[1];
    char ok = 'n';
    [[maybe_unused]] ssize_t r = ::read(ready[0], &ok, 1);
    ::close(ready[0]);
    locked_ = ok == 'y';
  }
  ~LockHolder() {
    ::close(release_);
    int status;
    ::waitpid(pid_, &status, 0);
  }
  LockHolder(const LockHolder&) = delete;
  LockHolder& operator=(const LockHolder&) = delete;
  bool locked() const { return locked_; }

 private:
  pid_t pid_ = -1;
  int release_ = -1;
  bool locked_ = false;
};

TEST_F(Exclusive, ALockOfAnyKindHeldElsewhereEndsTheProgramAtOnce) {
  for (LockKind kind : {LockKind::kRecordWrite, LockKind::kRecordRead, LockKind::kDescriptionWrite,
                        LockKind::kFlockExclusive, LockKind::kFlockShared}) {
    SCOPED_TRACE(name_of(kind));
    const Stamp before = stamp(dir_ / "ITENS.dbf");
    {
      LockHolder holder(dir_ / "ITENS.dbf", kind);
      ASSERT_TRUE(holder.locked());
      auto s = start_program(launch());
      EXPECT_EQ(s->wait_exit(), 0) << s->screen_text();
      EXPECT_EQ(s->stderr_text(), "");
      EXPECT_FALSE(s->find_text(kEntryMessage));
      // The start-up screen reached the terminal before the program closed down.
      EXPECT_NE(s->raw_output().find("Pedido"), std::string::npos);
      EXPECT_NE(s->raw_output().find("<Insert>inclui"), std::string::npos);
      EXPECT_TRUE(stamp(dir_ / "ITENS.dbf") == before);
    }
    // Once the holder is gone the program runs.
    leave(*start_program(launch()));
  }
}

TEST_F(Exclusive, WhileItRunsItsWholeFileLockKeepsOthersOut) {
  auto s = start_program(launch());
  ASSERT_TRUE(s->wait_for_text(kEntryMessage));

  int fd = ::open((dir_ / "ITENS.dbf").c_str(), O_RDWR);
  ASSERT_GE(fd, 0);
  // The program's lock is an open-file-description lock: a classic query
  // reports it with the owner -1, and it covers the whole file however long.
  struct flock probe {};
  probe.l_type = F_RDLCK;
  probe.l_whence = SEEK_SET;
  probe.l_start = 1 << 20;  // far past the end: the lock reaches there too
  ASSERT_EQ(::fcntl(fd, F_GETLK, &probe), 0);
  EXPECT_EQ(probe.l_type, F_WRLCK);
  EXPECT_EQ(probe.l_start, 0);
  EXPECT_EQ(probe.l_len, 0);
  EXPECT_EQ(probe.l_pid, -1);
  struct flock mine {};
  mine.l_type = F_RDLCK;
  mine.l_whence = SEEK_SET;
  EXPECT_EQ(::fcntl(fd, F_SETLK, &mine), -1);
  EXPECT_EQ(::fcntl(fd, F_OFD_SETLK, &mine), -1);
  EXPECT_FALSE(take_lock(fd, LockKind::kFlockShared));  // and it holds a flock as well
  ::close(fd);

  leave(*s);
}

}  // namespace
}  // namespace rel

#pragma once

class QProcess;

namespace vesk::test {

// Makes a daemon that a test starts end with the test program, also when the program dies abnormally (a crash, an
// abort, a sanitizer report) and never reaches its clean-up: the kernel kills the child when the thread that
// started it ends (PR_SET_PDEATHSIG). Call before `start()`, from the thread that lives as long as the program
// (the main thread).
void endWithThisProcess(QProcess& process);

}  // namespace vesk::test

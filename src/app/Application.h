#pragma once

namespace vesk {

// Creates the Qt application, hands off to a running instance when there is one, and otherwise runs the program.
int runApplication(int argc, char** argv);

}  // namespace vesk

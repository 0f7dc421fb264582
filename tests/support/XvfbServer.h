#pragma once

#include "TestXServer.h"

namespace vesk::test {

// A private X server for tests that need a real display (windows, screen capture, hotkeys, clicks). Picks a
// free display number, waits until the server accepts connections, and stops it on destruction.
class XvfbServer : public TestXServer {
public:
    XvfbServer();

    // False with `error()` filled when Xvfb could not start. Started only once a client can open the display;
    // calling it again replaces a server that ended.
    bool start(int width = 1280, int height = 800);
};

}  // namespace vesk::test

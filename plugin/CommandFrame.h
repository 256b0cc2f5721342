#pragma once

// The frame of one host command: holds the process-wide entry mutex for the command's lifetime and,
// in the macOS deliverable, makes the caller's current GL context current again on every way out.
// The mutex is created on the first command, safely against two threads' first calls, and is
// recursive on both platforms: the host may call in again on the thread that is running a command
// (the feedback road renders the effect's own layer from inside a render).
// macOS variant in plugin/CommandFrame.cpp, Windows variant in platform/windows/CommandFrame.cpp.
class CommandFrame
{
public:
    CommandFrame();
    ~CommandFrame();

    CommandFrame(CommandFrame const&) = delete;
    CommandFrame& operator=(CommandFrame const&) = delete;

private:
    // macOS: the caller's current CGL context (may be none).
    void* m_CallerContext = nullptr;
};

#pragma once
// The buttons of one game controller as DirectInput reports them, for a reader that wakes when a
// button changes instead of waiting for its next poll. A second, shared reader of the controller
// SDL has open (SDL keeps its own): a data format of buttons only, a small buffer, and an event
// that DirectInput sets when it buffers a button change or loses the controller.
#include <memory>
#include <string>

namespace korvanta::platform {

class DirectInputButtons {
public:
    // The attached game controller whose device path is `path`, compared without regard to case
    // (SDL names a DirectInput controller by it, in capitals). Not ok() when none has that path or
    // DirectInput refuses a shared reader.
    explicit DirectInputButtons(const std::string& path);
    ~DirectInputButtons();
    DirectInputButtons(const DirectInputButtons&) = delete;
    DirectInputButtons& operator=(const DirectInputButtons&) = delete;

    bool ok() const;
    // The event (a HANDLE) to wait on; set by DirectInput, reset by waiting on it.
    void* event() const;

    enum class Change { None, Buttons, Gone };
    // What DirectInput buffered since the last read: a button change (or more changes than the
    // buffer holds), nothing, or the controller gone (lost and not to be acquired again).
    Change read();

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

}  // namespace korvanta::platform

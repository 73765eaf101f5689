// The child's terminal modes that matter to the host, followed from its output: the ones
// that change where or how the host's own drawing lands (insert mode, origin mode and the
// scroll region), and the ones a program leaves set when it ends without putting them
// back (the alternate screen). The terminal keeps them as the child set them; the host
// turns the first ones off while it draws and puts them back afterwards.
#pragma once

#include <string>
#include <string_view>

namespace host {

class ChildModes {
  public:
    void follow(std::string_view bytes);

    bool insert() const { return insert_; }
    bool origin() const { return origin_; }
    int scrollTop() const { return scrollTop_; }  // 0-based; 0 without a region
    bool scrollRegion() const { return scrollRegion_; }
    bool alternateScreen() const { return alternateMode_ != 0; }
    bool autowrap() const { return autowrap_; }
    // The child asked the terminal for the progressive keyboard enhancement itself.
    bool keysEnhanced() const { return keyboardPushes_ > 0 || keyboardFlagsSet_; }
    // The cursor keys send SS3 sequences (DECCKM), as vim and less ask.
    bool applicationCursorKeys() const { return applicationCursorKeys_; }
    // The last thing the child wrote was a character (no control or sequence since).
    bool lastWasText() const { return lastWasText_; }

    // Before the host draws: insert and origin mode off (origin mode homes the cursor).
    std::string drawingModes() const;
    // After it: origin mode back (which homes the cursor again), then insert mode.
    std::string originBack() const { return origin_ ? "\x1b[?6h" : ""; }
    std::string insertBack() const { return insert_ ? "\x1b[4h" : ""; }

    // What puts the terminal back as a program found it: the child's modes that move
    // the cursor only where the child set them, the others always (they cost nothing).
    // `cursor` is a CUP sequence to where the child's cursor is, for after the region
    // is reset.
    std::string leaving(std::string_view cursor) const;

    // Changes whenever a mode that `leaving` depends on changes.
    int leavingKey() const {
        return (origin_ || scrollRegion_ ? 1 : 0) | (keyboardFlagsSet_ ? 2 : 0) | keyboardPushes_ << 2 |
               alternateMode_ << 9;
    }

  private:
    void sequenceEnded(char final);
    void reset();

    enum class Parse : unsigned char { text, escape, csi };
    Parse parse_ = Parse::text;
    std::string arguments_;  // of the CSI sequence being read, with its marker
    char intermediate_ = 0;

    bool insert_ = false;
    bool origin_ = false;
    bool scrollRegion_ = false;
    int scrollTop_ = 0;
    int alternateMode_ = 0;  // the private mode that turned the alternate screen on
    bool autowrap_ = true;
    int keyboardPushes_ = 0;  // of the keyboard enhancement, not yet popped
    bool keyboardFlagsSet_ = false;
    bool lastWasText_ = false;
    bool applicationCursorKeys_ = false;
};

}  // namespace host

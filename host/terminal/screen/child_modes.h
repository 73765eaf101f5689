// The child's terminal modes that matter to the host, followed from its output: the ones
// that change where or how the host's own drawing lands (insert mode, origin mode and the
// scroll region), and the ones a program leaves set when it ends without putting them
// back (the alternate screen, the cursor's shape), and the ones the terminal must be given again after the
// host handed it back to the shell for a while (keypad, mouse and paste modes). The
// terminal keeps them as the child set them; the host turns the first ones off while it
// draws and puts them back afterwards.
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
    // Sets the child's scroll region again (which homes the cursor).
    std::string regionBack() const {
        return "\x1b[" + std::to_string(scrollTop_ + 1) + (scrollBottom_ > 0 ? ";" + std::to_string(scrollBottom_) : "") + "r";
    }
    bool alternateScreen() const { return alternateMode_ != 0; }
    bool autowrap() const { return autowrap_; }
    // The child asked the terminal for the progressive keyboard enhancement itself.
    bool keysEnhanced() const { return keyboardPushes_ > 0 || keyboardFlagsSet_; }
    // The cursor keys send SS3 sequences (DECCKM), as vim and less ask.
    bool applicationCursorKeys() const { return cursorKeys_; }
    // The child asked the terminal to mark where a paste begins and ends.
    bool bracketedPaste() const { return bracketedPaste_; }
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

    // What gives the terminal the child's modes again after `leaving` took them away (the
    // host stopped and continued): the alternate screen, the scroll region, the keypad,
    // mouse and paste modes, the cursor's shape, the keyboard enhancement. The cells are
    // painted afterwards.
    std::string entering() const;

    // Changes whenever a mode that `leaving` depends on changes.
    int leavingKey() const {
        return (origin_ || scrollRegion_ ? 1 : 0) | (keyboardFlagsSet_ ? 2 : 0) | keyboardPushes_ << 2 |
               alternateMode_ << 9 | (cursorShape_ != 0 ? 1 << 20 : 0);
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
    int scrollBottom_ = -1;  // 1-based as set; -1: the last row
    int alternateMode_ = 0;  // the private mode that turned the alternate screen on
    bool autowrap_ = true;
    int keyboardPushes_ = 0;  // of the keyboard enhancement, not yet popped
    int pushedFlags_ = 1;     // the flags of the last push, for all of them given again
    bool keyboardFlagsSet_ = false;
    int cursorShape_ = 0;  // as DECSCUSR set it; 0: the terminal's default
    int keyboardFlags_ = 0;
    bool cursorKeys_ = false;  // application cursor keys
    bool keypad_ = false;      // application keypad
    bool bracketedPaste_ = false;
    unsigned reportModes_ = 0;  // the mouse and focus reports on, a bit per mode of the table
    bool lastWasText_ = false;
};

}  // namespace host

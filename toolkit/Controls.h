#pragma once
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace toolkit {

// Headless control state that the logic reads and writes. A window binds its real
// widgets to these objects: it listens for changes through the observer and forwards
// user actions to the same handlers. Texts are UTF-8.
class Control {
public:
    explicit Control(std::string name = {}) : name_(std::move(name)) {}
    virtual ~Control() = default;
    Control(const Control&) = delete;
    Control& operator=(const Control&) = delete;

    const std::string& name() const { return name_; }

    bool enabled() const { return enabled_; }
    void setEnabled(bool v);
    bool visible() const { return visible_; }
    void setVisible(bool v);
    const std::string& caption() const { return caption_; }
    void setCaption(const std::string& v);
    const std::string& hint() const { return hint_; }
    void setHint(const std::string& v);

    // Runs the click handler at once (a user click, or a programmatic one).
    std::function<void()> OnClick;
    void click();

    // Observers (the widgets that show this control) run after every change.
    void addObserver(std::function<void()> observer) { observers_.push_back(std::move(observer)); }

protected:
    void changed();

private:
    std::string name_;
    bool enabled_ = true;
    bool visible_ = true;
    std::string caption_;
    std::string hint_;
    std::vector<std::function<void()>> observers_;
};

using Button = Control;
using Label = Control;

class CheckBox : public Control {
public:
    using Control::Control;
    bool checked() const { return checked_; }
    void setChecked(bool v);
    // A user click: toggles the state, then runs the click handler.
    void toggle();

private:
    bool checked_ = false;
};

// Combo box and list: items, item index (-1 for none) and text.
class ComboBox : public Control {
public:
    using Control::Control;
    const std::vector<std::string>& items() const { return items_; }
    void setItems(const std::vector<std::string>& items);
    void setItem(int index, const std::string& text);
    void addItem(const std::string& text);
    void clear();
    int itemIndex() const { return index_; }
    void setItemIndex(int index);
    // The selected item's text, or the typed text when nothing is selected.
    std::string text() const;
    void setText(const std::string& text);

    // Runs when the user changes the selection.
    std::function<void()> OnChange;
    void userSelect(int index);

private:
    std::vector<std::string> items_;
    int index_ = -1;
    std::string text_;
};

// A radio group is a list whose items are shown as radio buttons.
class RadioGroup : public ComboBox {
public:
    using ComboBox::ComboBox;
};

// The normal window-text colour (0x00BBGGRR) and the red of a rejected key.
constexpr std::int32_t kWindowTextColor = 0x000000;
constexpr std::int32_t kRejectedTextColor = 0x0000FF;

class Edit : public Control {
public:
    using Control::Control;
    const std::string& text() const { return text_; }
    void setText(const std::string& v);
    std::int32_t fontColor() const { return fontColor_; }
    void setFontColor(std::int32_t v);

    // Key-press filter: may set the key to 0 to cancel it. Key-down notification.
    std::function<void(char32_t& key)> OnKeyPress;
    std::function<void(int keyCode)> OnKeyDown;
    std::function<void()> OnChange;
    // A user edit: the text the widget now holds.
    void userSetText(const std::string& v);

private:
    std::string text_;
    std::int32_t fontColor_ = kWindowTextColor;
};

class StatusBar : public Control {
public:
    explicit StatusBar(std::string name = {}, std::vector<int> widths = {});
    int panelCount() const { return static_cast<int>(texts_.size()); }
    const std::string& panelText(int panel) const;
    void setPanelText(int panel, const std::string& text);
    int panelWidth(int panel) const;

private:
    std::vector<std::string> texts_;
    std::vector<int> widths_;
};

class ProgressBar : public Control {
public:
    using Control::Control;
    int max() const { return max_; }
    void setMax(int v);
    int position() const { return position_; }
    void setPosition(int v);

private:
    int max_ = 100;
    int position_ = 0;
};

// A scroll bar keeps its position within min..max and runs OnChange after every change
// of the position, whether the user or the program moved it (a new range that cuts the
// position off moves it too).
class ScrollBar : public Control {
public:
    using Control::Control;
    int min() const { return min_; }
    int max() const { return max_; }
    void setRange(int min, int max);
    void setMax(int max) { setRange(min_, max); }
    int position() const { return position_; }
    void setPosition(int v);
    std::function<void()> OnChange;
    void userSetPosition(int v);

private:
    int min_ = 0;
    int max_ = 100;
    int position_ = 0;
};

// Page tabs. OnChanging runs before the switch (the old index is still current),
// OnChange after it.
class PageControl : public Control {
public:
    using Control::Control;
    const std::vector<std::string>& tabs() const { return tabs_; }
    void setTabs(const std::vector<std::string>& tabs);
    void setTabCaption(int index, const std::string& caption);
    int activePage() const { return active_; }
    void setActivePage(int index);
    std::function<void()> OnChanging;
    std::function<void()> OnChange;
    void userSelect(int index);

private:
    std::vector<std::string> tabs_;
    int active_ = 0;
};

enum class MouseButton { Left, Right, Middle };

// A surface the program draws on; repaints copy its off-screen picture.
class PaintBox : public Control {
public:
    using Control::Control;
    int width() const { return width_; }
    int height() const { return height_; }
    void setSize(int width, int height);
    void invalidate();  // repaint request
    std::function<void()> OnPaint;
    std::function<void(MouseButton, int shift, int x, int y)> OnMouseDown;
    std::function<void(int shift, int x, int y)> OnMouseMove;
    std::function<void(MouseButton, int shift, int x, int y)> OnMouseUp;
    // The pointer came over the box, and left it.
    std::function<void()> OnMouseEnter;
    std::function<void()> OnMouseLeave;

    // User actions, as a window reports them: each runs its handler when one is set.
    void mouseDown(MouseButton button, int shift, int x, int y);
    void mouseMove(int shift, int x, int y);
    void mouseUp(MouseButton button, int shift, int x, int y);
    void mouseEnter();
    void mouseLeave();

private:
    int width_ = 0;
    int height_ = 0;
};

// A picture loaded from an image file (the recorder's PNG pen markers, 25 x 14). The
// window shows the file; `loaded` says whether its back end could read it.
class Image : public Control {
public:
    using Control::Control;
    const std::string& picture() const { return picture_; }
    // Shows the picture of `path` (an empty path shows none).
    void LoadFromFile(const std::string& path);
    int width() const { return width_; }
    int height() const { return height_; }
    void setSize(int width, int height);
    // Set by the back end after each load: the file could be read as a picture.
    bool loaded() const { return loaded_; }
    void setLoaded(bool v) { loaded_ = v; }

private:
    std::string picture_;
    int width_ = 0;
    int height_ = 0;
    bool loaded_ = false;
};

// A secondary window shown without being modal (the calibration window, the recorder's
// settings and port windows). It is created hidden; Show and Hide change its visibility,
// the caption is its title. Closing it (the user's close button, or Close) asks
// OnCloseQuery, which may keep it open, then hides it and runs OnClose.
class Window : public Control {
public:
    explicit Window(std::string name = {}, int clientWidth = 0, int clientHeight = 0);
    void Show() { setVisible(true); }
    void Hide() { setVisible(false); }
    int ClientWidth() const { return clientWidth_; }
    int ClientHeight() const { return clientHeight_; }
    void SetClientSize(int width, int height);

    std::function<bool()> OnCloseQuery;
    std::function<void()> OnClose;
    // Closes as the user's close button does; false when OnCloseQuery kept it open.
    bool Close();

private:
    int clientWidth_;
    int clientHeight_;
};

} // namespace toolkit

/*
 * Headless control state: each setter stores its value and calls changed(), which runs every
 * observer in the order they were added, so a bound widget can redraw from the new state. Most
 * setters return early when the value is unchanged, so observers see only real changes. The user*
 * and toggle entry points stand for user actions: they go through the same setters and then run
 * the OnChange or OnClick handlers. Windows start hidden, and Close asks OnCloseQuery before it
 * hides the window and runs OnClose.
 */
#include "toolkit/Controls.h"

#include <algorithm>

namespace toolkit {

void Control::changed()
{
    // Observers run synchronously inside the setter that made the change, after the new value is
    // stored.
    for (const auto& observer : observers_)
        observer();
}

void Control::setEnabled(bool v)
{
    if (v == enabled_)
        return;
    enabled_ = v;
    changed();
}

void Control::setVisible(bool v)
{
    if (v == visible_)
        return;
    visible_ = v;
    changed();
}

void Control::setCaption(const std::string& v)
{
    if (v == caption_)
        return;
    caption_ = v;
    changed();
}

void Control::setHint(const std::string& v)
{
    if (v == hint_)
        return;
    hint_ = v;
    changed();
}

void Control::click()
{
    if (OnClick)
        OnClick();
}

void CheckBox::setChecked(bool v)
{
    if (v == checked_)
        return;
    checked_ = v;
    changed();
}

void CheckBox::toggle()
{
    // The state flips before the click handler runs, so OnClick reads the new checked value.
    setChecked(!checked_);
    click();
}

void ComboBox::setItems(const std::vector<std::string>& items)
{
    // Replacing the items always notifies observers, even with an identical list, and drops the
    // selection to -1.
    items_ = items;
    index_ = -1;
    changed();
}

void ComboBox::setItem(int index, const std::string& text)
{
    if (index < 0 || index >= static_cast<int>(items_.size()))
        return;
    // A valid index rewrites the item in place and leaves the selected index as it is.
    items_[static_cast<size_t>(index)] = text;
    changed();
}

void ComboBox::addItem(const std::string& text)
{
    items_.push_back(text);
    changed();
}

void ComboBox::clear()
{
    items_.clear();
    index_ = -1;
    changed();
}

void ComboBox::setItemIndex(int index)
{
    // Any index out of range, such as 5 in a list of 3 items, becomes -1 (no selection) instead of
    // being rejected.
    if (index < -1 || index >= static_cast<int>(items_.size()))
        index = -1;
    index_ = index;
    changed();
}

std::string ComboBox::text() const
{
    if (index_ >= 0 && index_ < static_cast<int>(items_.size()))
        return items_[static_cast<size_t>(index_)];
    return text_;
}

void ComboBox::setText(const std::string& text)
{
    text_ = text;
    index_ = -1;
    // The loop does not stop at the first match, so with duplicate items the last match is
    // selected. When nothing matches, text() falls back to the typed text.
    for (size_t i = 0; i < items_.size(); ++i)
        if (items_[i] == text)
            index_ = static_cast<int>(i);
    changed();
}

void ComboBox::userSelect(int index)
{
    setItemIndex(index);
    if (OnChange)
        OnChange();
    click();
}

void Edit::setText(const std::string& v)
{
    if (v == text_)
        return;
    text_ = v;
    changed();
}

void Edit::setFontColor(std::int32_t v)
{
    if (v == fontColor_)
        return;
    fontColor_ = v;
    changed();
}

void Edit::userSetText(const std::string& v)
{
    // Unlike setText, a user edit does not notify observers, because the widget that reported the
    // text already shows it. Only OnChange runs.
    if (v == text_)
        return;
    text_ = v;
    if (OnChange)
        OnChange();
}

StatusBar::StatusBar(std::string name, std::vector<int> widths)
    : Control(std::move(name)), texts_(widths.size()), widths_(std::move(widths))
{
}

// An out-of-range panel returns a reference to a static empty string, so callers never get a
// dangling reference.
const std::string& StatusBar::panelText(int panel) const
{
    static const std::string empty;
    if (panel < 0 || panel >= panelCount())
        return empty;
    return texts_[static_cast<size_t>(panel)];
}

void StatusBar::setPanelText(int panel, const std::string& text)
{
    if (panel < 0 || panel >= panelCount())
        return;
    texts_[static_cast<size_t>(panel)] = text;
    changed();
}

int StatusBar::panelWidth(int panel) const
{
    if (panel < 0 || panel >= panelCount())
        return 0;
    return widths_[static_cast<size_t>(panel)];
}

void ProgressBar::setMax(int v)
{
    max_ = v;
    changed();
}

void ProgressBar::setPosition(int v)
{
    position_ = v;
    changed();
}

void ScrollBar::setRange(int min, int max)
{
    min_ = min;
    // A max below min collapses the range to min..min.
    max_ = std::max(min, max);
    changed();
    // The position is clamped again after the range changes. With range 0..100 and position 80,
    // setRange(0, 50) moves the position to 50, and OnChange runs. Observers may therefore be
    // notified twice.
    setPosition(position_);
}

void ScrollBar::setPosition(int v)
{
    // Like a native scroll bar: the position stays within the range, and every change,
    // the program's own included, is reported.
    v = std::clamp(v, min_, max_);
    if (v == position_)
        return;
    position_ = v;
    changed();
    if (OnChange)
        OnChange();
}

void ScrollBar::userSetPosition(int v) { setPosition(v); }

void PageControl::setTabs(const std::vector<std::string>& tabs)
{
    tabs_ = tabs;
    changed();
}

void PageControl::setTabCaption(int index, const std::string& caption)
{
    if (index < 0 || index >= static_cast<int>(tabs_.size()))
        return;
    tabs_[static_cast<size_t>(index)] = caption;
    changed();
}

void PageControl::setActivePage(int index)
{
    if (index < 0 || index >= static_cast<int>(tabs_.size()) || index == active_)
        return;
    active_ = index;
    changed();
}

void PageControl::userSelect(int index)
{
    if (index == active_)
        return;
    // OnChanging runs while active_ still holds the old page, so the handler can save that page's
    // state before the switch.
    if (OnChanging)
        OnChanging();
    setActivePage(index);
    if (OnChange)
        OnChange();
}

void PaintBox::setSize(int width, int height)
{
    // Resizing does not notify observers: the program redraws through invalidate.
    width_ = width;
    height_ = height;
}

void PaintBox::invalidate()
{
    changed();
}

namespace {
// The arguments are copied by value. A handler that is not set is skipped silently.
template <class F, class... A>
void Fire(const F& handler, A... args)
{
    if (handler)
        handler(args...);
}
} // namespace

void PaintBox::mouseDown(MouseButton button, int shift, int x, int y) { Fire(OnMouseDown, button, shift, x, y); }
void PaintBox::mouseMove(int shift, int x, int y) { Fire(OnMouseMove, shift, x, y); }
void PaintBox::mouseUp(MouseButton button, int shift, int x, int y) { Fire(OnMouseUp, button, shift, x, y); }
void PaintBox::mouseEnter() { Fire(OnMouseEnter); }
void PaintBox::mouseLeave() { Fire(OnMouseLeave); }

void Image::LoadFromFile(const std::string& path)
{
    picture_ = path;
    // loaded_ stays false until the back end calls setLoaded after reading the file.
    loaded_ = false;
    changed();
}

void Image::setSize(int width, int height)
{
    width_ = width;
    height_ = height;
    changed();
}

Window::Window(std::string name, int clientWidth, int clientHeight)
    : Control(std::move(name)), clientWidth_(clientWidth), clientHeight_(clientHeight)
{
    // Control starts out visible, so this call really changes the state. It runs changed() before
    // any observer can be added.
    setVisible(false);
}

void Window::SetClientSize(int width, int height)
{
    clientWidth_ = width;
    clientHeight_ = height;
    changed();
}

bool Window::Close()
{
    // With no OnCloseQuery set, the window always closes.
    if (OnCloseQuery && !OnCloseQuery())
        return false;
    Hide();
    Fire(OnClose);
    return true;
}

} // namespace toolkit

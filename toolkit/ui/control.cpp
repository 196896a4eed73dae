/*
 * Keeps the tree of controls and reports property changes to the form at its root. A control finds
 * its form by climbing the parent links, so one outside a form changes silently. New children pass
 * through adopt, which checks kind and name before it links them. The setters return early when
 * the value is the same, so the form hears only of real changes. Page controls build on this:
 * their children are tab sheets, one of them active at most.
 */
#include "toolkit/ui/control.hpp"

#include <algorithm>

#include "toolkit/ui/form.hpp"
#include "toolkit/ui/menu.hpp"
#include "toolkit/ui/utf8.hpp"

namespace toolkit {

Control::Control(std::string name) : name_(std::move(name)) {}

Control::~Control() = default;

Form* Control::form() const {
  const Control* c = this;
  while (c->parent_) c = c->parent_;
  return dynamic_cast<Form*>(const_cast<Control*>(c));
}

bool Control::acceptsChild(const Control& child) const {
  return !dynamic_cast<const TabSheet*>(&child) && !dynamic_cast<const MenuItem*>(&child);
}

void Control::adopt(std::unique_ptr<Control> child) {
  // Both checks come before any change to the tree. When one throws, the child is destroyed with
  // its unique_ptr and the tree stays as it was.
  if (!acceptsChild(*child)) {
    throw std::logic_error("'" + child->name_ + "' (" + std::string(child->className()) +
                           ") cannot be placed in '" + name_ + "' (" + std::string(className()) +
                           ")");
  }
  // The search starts at the topmost control, so a name is unique across the whole tree and not
  // just among siblings. Unnamed controls are exempt.
  if (!child->name_.empty()) {
    const Control* root = this;
    while (root->parent_) root = root->parent_;
    if (root->find(child->name_)) {
      throw std::logic_error("a control named '" + child->name_ + "' exists already");
    }
  }
  child->parent_ = this;
  // Taken before the push, so children get 0, 1, 2 in order of creation.
  child->tabOrder_ = static_cast<int>(children_.size());
  children_.push_back(std::move(child));
  // Runs before the notice, so a listener told of the new children finds a page control's active
  // page already set.
  childAdded(*children_.back());
  changed(Property::Children);
}

void Control::forEachDescendant(const std::function<void(Control&)>& f) const {
  for (const auto& c : children_) {
    f(*c);
    c->forEachDescendant(f);
  }
}

// The list is a snapshot. Adding a child inside the callback of forEachDescendant could invalidate
// the iteration over children_; walking this list avoids that.
std::vector<Control*> Control::descendants() const {
  std::vector<Control*> out;
  forEachDescendant([&](Control& c) { out.push_back(&c); });
  return out;
}

Control* Control::find(std::string_view name) const {
  if (utf8::sameName(name_, name)) return const_cast<Control*>(this);
  for (const auto& c : children_) {
    if (Control* hit = c->find(name)) return hit;
  }
  return nullptr;
}

bool Control::contains(const Control& c) const {
  for (const Control* p = &c; p; p = p->parent_) {
    if (p == this) return true;
  }
  return false;
}

void Control::changed(Property p) {
  if (Form* f = form()) f->notifyChange(*this, p);
}

void Control::setEnabled(bool on) {
  if (enabled_ == on) return;
  enabled_ = on;
  changed(Property::Enabled);
}

void Control::setVisible(bool on) {
  if (visible_ == on) return;
  visible_ = on;
  changed(Property::Visible);
}

void Control::setColor(Color c) {
  if (color_ == c) return;
  color_ = c;
  changed(Property::Color);
}

void Control::setHint(std::string h) {
  if (hint_ == h) return;
  hint_ = std::move(h);
  changed(Property::Hint);
}

void Control::setDisabledHint(std::string why) {
  if (disabledHint_ == why) return;
  disabledHint_ = std::move(why);
  changed(Property::Hint);
}

void Control::enableOr(bool on, std::string whyNot) {
  // The reason is set first, so that a listener hearing of the Enabled change reads the current
  // one. Enabling clears it.
  setDisabledHint(on ? std::string() : std::move(whyNot));
  setEnabled(on);
}

void Control::setTabOrder(int n) {
  if (tabOrder_ == n) return;
  tabOrder_ = n;
  changed(Property::TabOrder);
}

void Control::setTabStop(bool on) {
  if (tabStop_ == on) return;
  tabStop_ = on;
  changed(Property::TabStop);
}

void Control::setText(std::string_view s) {
  if (caption_ == s) return;
  caption_ = std::string(s);
  changed(Property::Text);
}

bool Control::canFocus() const {
  if (!focusable()) return false;
  for (const Control* c = this; c; c = c->parent_) {
    if (!c->visible_ || !c->enabled_) return false;
  }
  return true;
}

// Unlike canFocus, this ignores the enabled state but looks at the active page of each page
// control on the way up.
bool Control::showing() const {
  for (const Control* c = this; c; c = c->parent_) {
    if (!c->visible_) return false;
    if (auto* sheet = dynamic_cast<const TabSheet*>(c); sheet && !sheet->isActive()) return false;
  }
  return true;
}

bool Control::focused() const {
  Form* f = form();
  return f && f->activeControl() == this;
}

bool Control::setFocus() {
  Form* f = form();
  return f && f->focusControl(*this);
}

// --- containers ----------------------------------------------------------------------------

Panel::Panel(std::string name) : Control(std::move(name)) {
  setColor(Color::ButtonFace);
}

GroupBox::GroupBox(std::string name) : Control(std::move(name)) {
  setColor(Color::ButtonFace);
}

PageControl::PageControl(std::string name) : Control(std::move(name)) {}

bool PageControl::acceptsChild(const Control& child) const {
  return dynamic_cast<const TabSheet*>(&child) != nullptr;
}

void PageControl::childAdded(Control& child) {
  // The cast holds because adopt has already run acceptsChild, which admits only tab sheets. The
  // first sheet becomes active, as does the next one added while no page is active.
  if (!active_) active_ = static_cast<TabSheet*>(&child);
}

int PageControl::pageCount() const {
  return static_cast<int>(children().size());
}

TabSheet& PageControl::page(int index) const {
  // at() throws std::out_of_range for a bad index; a negative one turns into a huge size_t and is
  // refused too.
  return static_cast<TabSheet&>(*children().at(static_cast<std::size_t>(index)));
}

int PageControl::activePageIndex() const {
  return active_ ? active_->pageIndex() : -1;
}

void PageControl::setActivePageIndex(int index) {
  // A negative index leaves no page active, matching the -1 that activePageIndex returns for that
  // state.
  setActivePage(index < 0 ? nullptr : &page(index));
}

void PageControl::setActivePage(TabSheet* sheet) {
  if (sheet == active_) return;
  if (sheet && sheet->parent() != this) {
    throw std::logic_error("'" + sheet->name() + "' is not a page of '" + name() + "'");
  }
  // The focus cannot stay on a page that is no longer shown.
  Form* f = form();
  // Done while active_ still names the old page. If pageHiding throws, the page does not change
  // and no notice is sent.
  if (f && active_ && f->activeControl() && active_->contains(*f->activeControl())) {
    f->pageHiding(*this);
  }
  active_ = sheet;
  changed(Property::ActivePage);
}

TabSheet::TabSheet(std::string name) : Control(std::move(name)) {}

PageControl& TabSheet::pageControl() const {
  // Needs a parent, which is why isActive tests parent() before calling this.
  return static_cast<PageControl&>(*parent());
}

// The position counts every sheet, including those whose tab is hidden. The sheet must have a
// parent.
int TabSheet::pageIndex() const {
  const auto& siblings = parent()->children();
  for (std::size_t i = 0; i < siblings.size(); ++i) {
    if (siblings[i].get() == this) return static_cast<int>(i);
  }
  return -1;
}

void TabSheet::setTabVisible(bool on) {
  if (tabVisible_ == on) return;
  tabVisible_ = on;
  changed(Property::TabVisible);
}

bool TabSheet::isActive() const {
  return parent() && pageControl().activePage() == this;
}

}  // namespace toolkit

/*
 * Keeps methods and queries in maps by name and owns the process-wide registries and the demo
 * loader slot. Each of these is a static inside a function, created at first use, so static
 * objects in other source files can register whatever order they are initialized in. An exception
 * thrown while they do so ends the program before main.
 */
#include "server/app/registry.hpp"

namespace server::app {

void MethodRegistry::add(Method m) {
  if (m.name.empty() || !m.handler) throw std::logic_error("a method needs a name and a handler");
  // Copied first, because moving m may empty its name and the error text still needs it.
  std::string name = m.name;
  if (!methods_.emplace(name, std::move(m)).second)
    throw std::logic_error("method registered twice: " + name);
}

const Method* MethodRegistry::find(std::string_view name) const {
  // std::less<> compares a string_view directly, without building a string. Map nodes stay put, so
  // the returned pointer survives later additions.
  auto it = methods_.find(name);
  return it == methods_.end() ? nullptr : &it->second;
}

std::vector<std::string> MethodRegistry::names() const {
  std::vector<std::string> out;
  for (const auto& [n, m] : methods_) out.push_back(n);
  return out;
}

void QueryRegistry::add(NamedQuery q) {
  if (q.name.empty() || q.sqlite.empty() || q.postgresql.empty())
    throw std::logic_error("a query needs a name and a text for each dialect");
  std::string name = q.name;
  if (!queries_.emplace(name, std::move(q)).second)
    throw std::logic_error("query registered twice: " + name);
}

const NamedQuery* QueryRegistry::find(std::string_view name) const {
  auto it = queries_.find(name);
  return it == queries_.end() ? nullptr : &it->second;
}

std::vector<std::string> QueryRegistry::names() const {
  std::vector<std::string> out;
  for (const auto& [n, q] : queries_) out.push_back(n);
  return out;
}

MethodRegistry& methods() {
  static MethodRegistry r;
  return r;
}

QueryRegistry& queries() {
  static QueryRegistry r;
  return r;
}

namespace {
DemoLoader*& demoSlot() {
  static DemoLoader* loader = nullptr;
  return loader;
}
}  // namespace

RegisterDemoLoader::RegisterDemoLoader(DemoLoader loader) {
  if (demoSlot()) throw std::logic_error("a demo loader is registered twice");
  demoSlot() = new DemoLoader(std::move(loader));
}

const DemoLoader* demoLoader() {
  return demoSlot();
}

}  // namespace server::app

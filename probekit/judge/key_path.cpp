/*
 * Each step holds only a pointer to its parent, so text collects the chain up to the start and
 * then joins it outward from the start.
 */
#include "probekit/judge/key_path.h"

#include <vector>

#include "probekit/test.h"

namespace probekit {

std::string KeyPath::text() const {
  std::vector<const KeyPath*> steps;
  for (const KeyPath* p = this; p != nullptr; p = p->parent_) steps.push_back(p);
  std::string out;
  for (auto it = steps.rbegin(); it != steps.rend(); ++it) {
    const KeyPath& step = **it;
    if (step.parent_ == nullptr)
      out = *step.name_;
    else if (step.name_ != nullptr)
      out = keyPath(out, *step.name_);
    else
      out += "[" + std::to_string(step.index_) + "]";
  }
  return out;
}

}  // namespace probekit

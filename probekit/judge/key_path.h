#pragma once
// The place of a value in a document as failure texts name it: member names
// joined by "." as they are, array elements by their index: "a[2].b".

#include <cstddef>
#include <string>

namespace probekit {

// One step of a walk down a tree, kept on the walk's stack. The text is only
// built when a difference is reported, so that a walk over a large equal tree
// costs no string per node.
class KeyPath {
 public:
  // The place the walk starts at, such as "" for the root.
  explicit KeyPath(const std::string& start) : parent_(nullptr), name_(&start), index_(0) {}

  // Both keep a reference to this step, and member to the name.
  KeyPath member(const std::string& name) const { return KeyPath(this, &name, 0); }
  KeyPath element(size_t index) const { return KeyPath(this, nullptr, index); }

  std::string text() const;

 private:
  KeyPath(const KeyPath* parent, const std::string* name, size_t index)
      : parent_(parent), name_(name), index_(index) {}

  const KeyPath* parent_;    // null at the start
  const std::string* name_;  // the start or a member name; null for an element
  size_t index_;
};

}  // namespace probekit

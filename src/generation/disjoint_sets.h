#pragma once

#include <cstdint>

namespace laby {

// The rules of the disjoint-set forests of generation and of the reach check, written once for
// all of them. A forest maps each element to a parent element; a root is its own parent and
// stands for every element whose chain of parents ends at it. Each forest stores its links in
// its own way (one word per zone, an atomic word that also carries a reservation, the scratch
// arrays of the reach check) and gives the rules what they use:
// - `parent(element)`: the element's parent, the element itself for a root;
// - `pointAt(element, ancestor)`: makes `ancestor` the element's parent; the rules call it with
//   a root, and joinByRank to link one root under another;
// and, for joinByRank, `rank(root)` and `keep(root, rank)`, which sets the rank of a root that
// stays a root.

// The root of `element`, whose parent `parent` has been read already. Every element on the chain
// walked ends pointing straight at the root, and one that does already is not written. The
// chain is walked by a loop: it can be as long as the forest is large. It is expanded in every
// caller: the engine walks chains in its innermost loop, where the compiler left it a call.
template <typename Forest>
[[gnu::always_inline]] inline int32_t findRootFrom(Forest& forest, int32_t element,
                                                   int32_t parent) {
  int32_t root = parent;
  for (int32_t next = forest.parent(root); next != root; next = forest.parent(root)) root = next;
  for (int32_t next = parent; next != root; next = forest.parent(element)) {
    forest.pointAt(element, root);
    element = next;
  }
  return root;
}

// The root of `element`, as findRootFrom().
template <typename Forest>
int32_t findRoot(Forest& forest, int32_t element) {
  return findRootFrom(forest, element, forest.parent(element));
}

// Joins the sets of the different roots `a` and `b` by rank: the root of lower rank becomes a
// child of the other; when they are even, `b` becomes a child of `a`, whose rank grows by one.
// So a root of rank r stands for at least 2^r elements and its chains are at most r links
// long, where linking by a fixed rule can put a large set under a small one again and again.
// Answers the root made a child.
template <typename Forest>
int32_t joinByRank(Forest& forest, int32_t a, int32_t b) {
  const auto rankA = forest.rank(a);
  const auto rankB = forest.rank(b);
  if (rankA < rankB) {
    forest.pointAt(a, b);
    forest.keep(b, rankB);
    return a;
  }
  forest.pointAt(b, a);
  forest.keep(a, rankA == rankB ? rankA + 1 : rankA);
  return b;
}

}  // namespace laby

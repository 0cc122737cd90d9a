// The balanced binary tree (AVL); nodes from one pool shared by every tree.
#include <algorithm>

#include "k_internal.h"

namespace {

const char kModule[] = "ktree";

struct KTreeNode {
  int balance;  // height of the subtree rooted here (a leaf is 1)
  KTreeNode* left;
  KTreeNode* right;
  kpointer key;
  kpointer value;
};

// The pool is created on first use and never deleted. Its 1024 is a request in bytes: with 40-byte
// nodes AreaSize makes 1000 of it, 25 nodes an area.
kcont::NodePool& Nodes() {
  static kcont::NodePool* pool = new kcont::NodePool("tree node mem chunk", sizeof(KTreeNode), 1024);
  return *pool;
}

int Height(const KTreeNode* n) { return n ? n->balance : 0; }
void Update(KTreeNode* n) { n->balance = 1 + std::max(Height(n->left), Height(n->right)); }

// n must have a left child. n is updated before l because l's new height is built on n's.
KTreeNode* RotateRight(KTreeNode* n) {
  KTreeNode* l = n->left;
  n->left = l->right;
  l->right = n;
  Update(n);
  Update(l);
  return l;
}

KTreeNode* RotateLeft(KTreeNode* n) {
  KTreeNode* r = n->right;
  n->right = r->left;
  r->left = n;
  Update(n);
  Update(r);
  return r;
}

KTreeNode* Rebalance(KTreeNode* n) {
  Update(n);
  int diff = Height(n->left) - Height(n->right);
  if (diff > 1) {
    // When the inner grandchild is the higher one, a single rotation would only move the lean to
    // the other side. Inserting 3, 1, 2 gives 3 with left child 1 and its right child 2; the first
    // rotation puts 2 above 1, the second puts 2 on top.
    if (Height(n->left->left) < Height(n->left->right)) n->left = RotateLeft(n->left);
    return RotateRight(n);
  }
  if (diff < -1) {
    if (Height(n->right->right) < Height(n->right->left)) n->right = RotateRight(n->right);
    return RotateLeft(n);
  }
  return n;
}

// Returns the new root of the subtree, which the caller must store; null means that no node could
// be had. Balance is repaired on the way back up.
KTreeNode* Insert(KCompareFunc cmp, KTreeNode* n, kpointer key, kpointer value) {
  if (!n) {
    auto* node = static_cast<KTreeNode*>(Nodes().Alloc());
    if (!node) return nullptr;
    node->balance = 1;
    node->key = key;
    node->value = value;
    return node;
  }
  int c = cmp(key, n->key);
  // An equal key replaces both key and value; the old ones are not freed.
  if (c == 0) {
    n->key = key;
    n->value = value;
    return n;
  }
  if (c < 0) {
    KTreeNode* child = Insert(cmp, n->left, key, value);
    if (!child) return n;  // out of nodes: the tree is left as it was
    n->left = child;
  } else {
    KTreeNode* child = Insert(cmp, n->right, key, value);
    if (!child) return n;
    n->right = child;
  }
  return Rebalance(n);
}

// Unlinks the smallest node of a subtree into *min; returns the rebalanced rest.
KTreeNode* TakeMin(KTreeNode* n, KTreeNode** min) {
  if (!n->left) {
    *min = n;
    return n->right;
  }
  n->left = TakeMin(n->left, min);
  return Rebalance(n);
}

KTreeNode* Remove(KCompareFunc cmp, KTreeNode* n, kconstpointer key) {
  if (!n) return nullptr;
  int c = cmp(key, n->key);
  if (c < 0) {
    n->left = Remove(cmp, n->left, key);
  } else if (c > 0) {
    n->right = Remove(cmp, n->right, key);
  } else {
    // The children are read before Free, which writes its list link into the node and lets another
    // thread take it.
    KTreeNode* left = n->left;
    KTreeNode* right = n->right;
    Nodes().Free(n);
    if (!right) return left;
    KTreeNode* min = nullptr;
    // The smallest node of the right subtree takes the removed node's place, which keeps the
    // order. TakeMin has already rebalanced what is left of that side.
    right = TakeMin(right, &min);
    min->left = left;
    min->right = right;
    return Rebalance(min);
  }
  return Rebalance(n);
}

void FreeNodes(KTreeNode* n) {
  if (!n) return;
  FreeNodes(n->left);
  FreeNodes(n->right);
  Nodes().Free(n);
}

// Visits every node, unlike the height, which is read from the root.
int Count(const KTreeNode* n) { return n ? 1 + Count(n->left) + Count(n->right) : 0; }

// Non-zero when the walk was stopped.
int Traverse(KTreeNode* n, KTraverseFunc f, KTraverseType type, kpointer user) {
  if (!n) return 0;
  switch (type) {
    case K_PRE_ORDER:
      // The chain stops at the first callback that returns non-zero and passes that up as 1.
      return f(n->key, n->value, user) || Traverse(n->left, f, type, user) || Traverse(n->right, f, type, user);
    case K_POST_ORDER:
      return Traverse(n->left, f, type, user) || Traverse(n->right, f, type, user) || f(n->key, n->value, user);
    case K_IN_ORDER:
    default:
      return Traverse(n->left, f, type, user) || f(n->key, n->value, user) || Traverse(n->right, f, type, user);
  }
}

}  // namespace

// Has no lock of its own; only the node pool is locked. Callers must serialize use of a tree, as
// the memory chunks do with theirs.
struct KTree {
  KTreeNode* root;
  KCompareFunc key_compare;
};

extern "C" {

KTree* k_tree_new(KCompareFunc key_compare_func) {
  K_RETURN_VAL_IF_FAIL(kModule, key_compare_func != NULL, nullptr);
  auto* tree = static_cast<KTree*>(k_malloc0(sizeof(KTree)));
  if (tree) tree->key_compare = key_compare_func;
  return tree;
}

void k_tree_destroy(KTree* tree) {
  K_RETURN_IF_FAIL(kModule, tree != NULL);
  FreeNodes(tree->root);
  k_free(tree);
}

void k_tree_insert(KTree* tree, kpointer key, kpointer value) {
  K_RETURN_IF_FAIL(kModule, tree != NULL);
  KTreeNode* root = Insert(tree->key_compare, tree->root, key, value);
  if (root) tree->root = root;
}

void k_tree_remove(KTree* tree, kconstpointer key) {
  K_RETURN_IF_FAIL(kModule, tree != NULL);
  tree->root = Remove(tree->key_compare, tree->root, key);
}

// Null means either that the key is missing or that null was stored as its value.
kpointer k_tree_lookup(KTree* tree, kconstpointer key) {
  K_RETURN_VAL_IF_FAIL(kModule, tree != NULL, nullptr);
  for (KTreeNode* n = tree->root; n;) {
    int c = tree->key_compare(key, n->key);
    if (c == 0) return n->value;
    n = c < 0 ? n->left : n->right;
  }
  return nullptr;
}

// A negative result goes left although the node's key is the first argument, the reverse of an
// ordinary comparison. AreaSearch follows this with -1 for an atom below the area.
kpointer k_tree_search(KTree* tree, KSearchFunc search_func, kconstpointer data) {
  K_RETURN_VAL_IF_FAIL(kModule, tree != NULL, nullptr);
  K_RETURN_VAL_IF_FAIL(kModule, search_func != NULL, nullptr);
  for (KTreeNode* n = tree->root; n;) {
    int dir = search_func(n->key, data);
    if (dir == 0) return n->value;
    n = dir < 0 ? n->left : n->right;
  }
  return nullptr;
}

void k_tree_traverse(KTree* tree, KTraverseFunc traverse_func, KTraverseType traverse_type, kpointer user_data) {
  K_RETURN_IF_FAIL(kModule, tree != NULL);
  K_RETURN_IF_FAIL(kModule, traverse_func != NULL);
  Traverse(tree->root, traverse_func, traverse_type, user_data);
}

int k_tree_height(KTree* tree) {
  K_RETURN_VAL_IF_FAIL(kModule, tree != NULL, 0);
  return Height(tree->root);
}

int k_tree_nnodes(KTree* tree) {
  K_RETURN_VAL_IF_FAIL(kModule, tree != NULL, 0);
  return Count(tree->root);
}

}  // extern "C"

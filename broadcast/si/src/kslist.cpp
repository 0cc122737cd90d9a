// Singly linked lists; nodes from one shared allocator (areas of 128 nodes) with a free list.
#include "k_internal.h"

namespace {
const char kModule[] = "kslist";
}  // namespace

struct KAllocator {
  char* name;
  unsigned int n_preallocs;
  int is_unused;
  kcont::NodePool* nodes;
};

namespace {

// Every list node comes from this one allocator, made on the first call. With 16-byte nodes, 128
// of them request 2048 bytes; AreaSize turns that into 2024, room for 126 nodes an area.
KAllocator* ListAllocator() {
  static KAllocator* allocator = k_allocator_new("KSList default allocator", 128);
  return allocator;
}

KSList* NewNode(kpointer data) {
  auto* node = static_cast<KSList*>(ListAllocator()->nodes->Alloc());
  if (node) node->data = data;
  return node;
}

KSList* Merge(KSList* l1, KSList* l2, KCompareFunc cmp) {
  KSList head = {nullptr, nullptr};
  KSList* tail = &head;
  while (l1 && l2) {
    // Ties take the node of the first half: the sort keeps equal elements in order.
    if (cmp(l1->data, l2->data) <= 0) {
      tail->next = l1;
      l1 = l1->next;
    } else {
      tail->next = l2;
      l2 = l2->next;
    }
    tail = tail->next;
  }
  tail->next = l1 ? l1 : l2;
  return head.next;
}

KSList* Sort(KSList* list, KCompareFunc cmp) {
  if (!list || !list->next) return list;
  KSList* slow = list;
  // Starting one node ahead keeps the first half shorter than the list: two nodes split 1 and 1,
  // five split 3 and 2. Started level, a two-node list would never shrink and the recursion would
  // not end.
  KSList* fast = list->next;
  while (fast && fast->next) {
    slow = slow->next;
    fast = fast->next->next;
  }
  KSList* second = slow->next;
  slow->next = nullptr;
  return Merge(Sort(list, cmp), Sort(second, cmp), cmp);
}

}  // namespace

extern "C" {

KAllocator* k_allocator_new(const char* name, unsigned int n) {
  if (n == 0) n = 1;
  K_RETURN_VAL_IF_FAIL(kModule, n <= 65535, nullptr);
  auto* a = static_cast<KAllocator*>(k_malloc0(sizeof(KAllocator)));
  if (!a) return nullptr;
  a->name = k_strdup(name ? name : "");
  a->n_preallocs = n;
  a->is_unused = 1;
  a->nodes = new kcont::NodePool(a->name, sizeof(KSList), sizeof(KSList) * n);
  return a;
}

void k_allocator_free(KAllocator* allocator) {
  K_RETURN_IF_FAIL(kModule, allocator != NULL);
  // The default allocator is refused because all lists take their nodes from it.
  K_RETURN_IF_FAIL(kModule, allocator != ListAllocator());
  allocator->nodes->Destroy();
  delete allocator->nodes;
  k_free(allocator->name);
  k_free(allocator);
}

KSList* k_slist_alloc(void) { return NewNode(nullptr); }

void k_slist_free(KSList* list) {
  while (list) {
    KSList* next = list->next;
    ListAllocator()->nodes->Free(list);
    list = next;
  }
}

void k_slist_free_1(KSList* node) {
  if (node) ListAllocator()->nodes->Free(node);
}

// Walks to the end, so building a long list this way takes quadratic time. If no node can be had,
// the list comes back unchanged, without the data.
KSList* k_slist_append(KSList* list, kpointer data) {
  KSList* node = NewNode(data);
  if (!node) return list;
  if (!list) return node;
  k_slist_last(list)->next = node;
  return list;
}

KSList* k_slist_prepend(KSList* list, kpointer data) {
  KSList* node = NewNode(data);
  if (!node) return list;
  node->next = list;
  return node;
}

// Compares the pointers, not what they point to, and takes out only the first match. The data is
// not freed. Going through link lets the head be removed like any other node.
KSList* k_slist_remove(KSList* list, kconstpointer data) {
  KSList** link = &list;
  while (*link) {
    if ((*link)->data == data) {
      KSList* dead = *link;
      *link = dead->next;
      ListAllocator()->nodes->Free(dead);
      break;
    }
    link = &(*link)->next;
  }
  return list;
}

// Without a function the list itself comes back, which looks like a match on its first node.
KSList* k_slist_find_custom(KSList* list, kconstpointer data, KCompareFunc func) {
  if (!func) return list;
  for (; list; list = list->next)
    if (func(list->data, data) == 0) return list;
  return nullptr;
}

void k_slist_foreach(KSList* list, KFunc func, kpointer user_data) {
  K_RETURN_IF_FAIL(kModule, func != NULL);
  while (list) {
    KSList* next = list->next;  // the function may free the node's data
    func(list->data, user_data);
    list = next;
  }
}

// Relinks the existing nodes, so the caller must go on with the returned head; the old one may now
// be in the middle.
KSList* k_slist_sort(KSList* list, KCompareFunc compare_func) {
  K_RETURN_VAL_IF_FAIL(kModule, compare_func != NULL, list);
  return Sort(list, compare_func);
}

unsigned int k_slist_length(KSList* list) {
  unsigned int n = 0;
  for (; list; list = list->next) n++;
  return n;
}

KSList* k_slist_last(KSList* list) {
  if (list)
    while (list->next) list = list->next;
  return list;
}

}  // extern "C"

// SPDX-License-Identifier: GPL-2.0-or-later
// The matcher: whether a record of the card list names a device of the
// hardware list, through an index of the list, or by a walk of both where
// there is no memory for the index.
#include "checktv.h"
#include "match_rule.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>

// The tests' build of the detection module gives the index an allocator
// that they can make fail, so that they reach the fallback.
#ifdef TVDETECT_INDEX_ALLOC_HOOK
void *index_malloc(size_t size);
#define TVDETECT_INDEX_MALLOC index_malloc
#else
#define TVDETECT_INDEX_MALLOC malloc
#endif

// The card-record-major walk: every usable record against every usable
// entry. What match falls back to when it has no index.
static int match_walk(void)
{
	PTVSETFILEINFO set_info_curr = g_file_info;
	int set_num = g_file_info_num;
	PHWCONFINFO hw_info_curr = g_hw_info;
	int hw_num = g_hw_info_num;
	PTVSETFILEINFO set;
	PHWCONFINFO hw;
	int s, h;

	for (s = 0; s < set_num; s++) {
		if (set_info_curr == NULL)
			return -1;
		set = &set_info_curr[s];
		if (!ids_usable(set->vendor, set->device))
			continue;
		if (hw_num > 0 && hw_info_curr == NULL)
			return -1;
		for (h = 0; h < hw_num; h++) {
			hw = &hw_info_curr[h];
			if (!record_meets_entry(set, hw))
				continue;
			release_card_list();
			return 1;
		}
	}
	release_card_list();
	return -1;
}

// An index of the hardware list, so that a family's table costs a lookup
// per record instead of a walk of the list: an open-addressing hash set of
// the identifiers of the usable entries. It holds two kinds of slot:
//  - (vendor, device, 0, z), keyed by (vendor, device, 0), for every pair
//    that some usable entry has; z is 1 when one of those entries lacks a
//    sub-identifier, else 0;
//  - (vendor, device, subvendor, subdevice) for every entry that gives all
//    four, so with a subvendor that is never 0.
// A slot whose vendor is 0 is empty: no usable entry has vendor 0.
struct hw_slot {
	int32_t vendor;
	int32_t device;
	int32_t subvendor;
	int32_t subdevice;
};

struct hw_index {
	int kept; // the detection run keeps it from one family to the next
	struct hw_slot *slots;
	size_t mask; // slots - 1, a power of two less one
	size_t used;
};

static struct hw_index g_hw_index;

static size_t hw_hash(int32_t vendor, int32_t device, int32_t subvendor,
		      int32_t subdevice)
{
	uint32_t h = (uint32_t)vendor * 0x9e3779b1u;

	h = (h ^ (uint32_t)device) * 0x85ebca6bu;
	h = (h ^ (uint32_t)subvendor) * 0xc2b2ae35u;
	h = (h ^ (uint32_t)subdevice) * 0x9e3779b1u;
	return (size_t)(h ^ (h >> 15));
}

// The slot that holds the key, or the empty slot where it would go. A
// pair's key leaves out its last field.
static inline struct hw_slot *hw_slot_of(struct hw_slot *slots, size_t mask,
					 int32_t vendor, int32_t device,
					 int32_t subvendor, int32_t subdevice)
{
	size_t i;
	struct hw_slot *slot;

	if (subvendor == 0)
		subdevice = 0;
	i = hw_hash(vendor, device, subvendor, subdevice) & mask;
	for (;; i = (i + 1) & mask) {
		slot = &slots[i];
		if (slot->vendor == 0 ||
		    (slot->vendor == vendor && slot->device == device &&
		     slot->subvendor == subvendor &&
		     (subvendor == 0 || slot->subdevice == subdevice)))
			return slot;
	}
}

static struct hw_slot *hw_slots_new(size_t count)
{
	struct hw_slot *slots;

	if (count > SIZE_MAX / sizeof(struct hw_slot))
		return NULL;
	// malloc, not calloc: an allocation that fails must be one that the
	// fault tests can make fail.
	slots = (struct hw_slot *)TVDETECT_INDEX_MALLOC(count *
							sizeof(struct hw_slot));
	if (slots != NULL)
		memset(slots, 0, count * sizeof(struct hw_slot));
	return slots;
}

// Doubles the set; returns 0 when there is no memory for it.
static int hw_index_grow(struct hw_index *x)
{
	size_t count = (x->mask + 1) * 2;
	struct hw_slot *slots = hw_slots_new(count);
	size_t i;

	if (slots == NULL)
		return 0;
	for (i = 0; i <= x->mask; i++)
		if (x->slots[i].vendor != 0)
			*hw_slot_of(slots, count - 1, x->slots[i].vendor,
				    x->slots[i].device, x->slots[i].subvendor,
				    x->slots[i].subdevice) = x->slots[i];
	free(x->slots);
	x->slots = slots;
	x->mask = count - 1;
	return 1;
}

// Adds the key unless it is there; returns its slot, or NULL when there is
// no memory for it.
static struct hw_slot *hw_index_add(struct hw_index *x, int32_t vendor,
				    int32_t device, int32_t subvendor,
				    int32_t subdevice)
{
	struct hw_slot *slot;

	// At most half full, so that every search meets an empty slot soon.
	if ((x->used + 1) * 2 > x->mask + 1 && !hw_index_grow(x))
		return NULL;
	slot = hw_slot_of(x->slots, x->mask, vendor, device, subvendor,
			  subdevice);
	if (slot->vendor == 0) {
		slot->vendor = vendor;
		slot->device = device;
		slot->subvendor = subvendor;
		slot->subdevice = subdevice;
		x->used++;
	}
	return slot;
}

static void hw_index_release(struct hw_index *x)
{
	free(x->slots);
	x->slots = NULL;
	x->used = 0;
	x->mask = 0;
}

// Builds the index of the hardware list; returns 0 when memory ran out,
// with nothing held.
static int hw_index_build(struct hw_index *x, PHWCONFINFO list, int num)
{
	const HWCONFINFO *hw, *prev = NULL;
	struct hw_slot *pair;
	int h;

	hw_index_release(x);
	x->slots = hw_slots_new(64);
	if (x->slots == NULL)
		return 0;
	x->mask = 63;
	for (h = 0; h < num; h++) {
		hw = &list[h];
		if (!ids_usable(hw->vendor, hw->device))
			continue;
		// Lists hold runs of the same device; one look at the last
		// entry added spares the set.
		if (prev != NULL && hw->vendor == prev->vendor &&
		    hw->device == prev->device &&
		    hw->subvendor == prev->subvendor &&
		    hw->subdevice == prev->subdevice)
			continue;
		prev = hw;
		// An entry whose four identifiers are there already added its
		// pair too: one search for most entries of a large list.
		if (gives_sub_ids(hw->subvendor, hw->subdevice)) {
			if (hw_slot_of(x->slots, x->mask, hw->vendor,
				       hw->device, hw->subvendor, hw->subdevice)
				    ->vendor != 0)
				continue;
			if (hw_index_add(x, hw->vendor, hw->device,
					 hw->subvendor, hw->subdevice) == NULL)
				goto fail;
		}
		pair = hw_index_add(x, hw->vendor, hw->device, 0, 0);
		if (pair == NULL)
			goto fail;
		if (!gives_sub_ids(hw->subvendor, hw->subdevice))
			pair->subdevice = 1;
	}
	return 1;
fail:
	hw_index_release(x);
	return 0;
}

// Whether the record meets a usable entry of the indexed list.
static int hw_index_meets(const struct hw_index *x, const TVSETFILEINFO *set)
{
	const struct hw_slot *pair;

	pair = hw_slot_of(x->slots, x->mask, set->vendor, set->device, 0, 0);
	if (pair->vendor == 0)
		return 0;
	// An entry of the pair without both sub-identifiers, or a record
	// without both, compares two identifiers (compare_ids) and meets.
	if (pair->subdevice != 0 ||
	    !gives_sub_ids(set->subvendor, set->subdevice))
		return 1;
	return hw_slot_of(x->slots, x->mask, set->vendor, set->device,
			  set->subvendor, set->subdevice)
		       ->vendor != 0;
}

// Whether some usable record of the card list meets some usable entry of
// the hardware list, by the same rule as match_walk, which it falls back to
// when there is no memory for the index. The index is built on the first
// call that needs it. Outside the detection run a caller may rebuild the
// list between two calls, even at the same address and with the same
// count, so the index is let go at the end of every call unless the run
// keeps it.
int match(void)
{
	PTVSETFILEINFO set_info_curr = g_file_info;
	int set_num = g_file_info_num;
	struct hw_index *x = &g_hw_index;
	int s, found = 0, usable = 0;

	if (set_num > 0 && set_info_curr == NULL)
		return -1;
	for (s = 0; s < set_num && !usable; s++)
		usable = ids_usable(set_info_curr[s].vendor,
				    set_info_curr[s].device);
	// The walk meets a null list only at a usable record, and then
	// changes nothing.
	if (usable && g_hw_info_num > 0 && g_hw_info == NULL)
		return -1;
	if (!usable || g_hw_info_num <= 0) {
		release_card_list();
		return -1;
	}
	if (x->slots == NULL && !hw_index_build(x, g_hw_info, g_hw_info_num))
		return match_walk();

	for (s = 0; s < set_num && !found; s++)
		found = ids_usable(set_info_curr[s].vendor,
				   set_info_curr[s].device) &&
			hw_index_meets(x, &set_info_curr[s]);
	if (!x->kept)
		hw_index_release(x);
	if (!found) {
		release_card_list();
		return -1;
	}
	release_card_list();
	return 1;
}

void keep_hw_index(int keep)
{
	g_hw_index.kept = keep != 0;
	if (!keep)
		hw_index_release(&g_hw_index);
}

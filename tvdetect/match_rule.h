// SPDX-License-Identifier: GPL-2.0-or-later
// When a card record names an installed device: the one rule that the
// matcher, its index and the companion tools all apply. 0 stands for an
// identifier that is not given.
#ifndef TVDETECT_MATCH_RULE_H
#define TVDETECT_MATCH_RULE_H

#include "checktv.h"

// A record or an entry takes part only when it gives its vendor and its
// device.
static inline int ids_usable(int32_t vendor, int32_t device)
{
	return vendor != 0 && device != 0;
}

// Whether a record or an entry gives both sub-identifiers.
static inline int gives_sub_ids(int32_t subvendor, int32_t subdevice)
{
	return subvendor != 0 && subdevice != 0;
}

// How a card record and a hardware entry compare.
enum id_comparison {
	IDS_APART, // one is not usable, or vendor or device differ
	IDS_TWO_EQUAL, // vendor and device equal, the sub-identifiers unused
	IDS_FOUR_EQUAL, // all four given on both sides and all equal
	IDS_FOUR_DIFFER, // all four given, a sub-identifier differs
};

// Sub-identifiers decide only when both sides give both.
static inline enum id_comparison compare_ids(const TVSETFILEINFO *set,
					     const HWCONFINFO *hw)
{
	if (!ids_usable(set->vendor, set->device) ||
	    hw->vendor != set->vendor || hw->device != set->device)
		return IDS_APART;
	if (!gives_sub_ids(set->subvendor, set->subdevice) ||
	    !gives_sub_ids(hw->subvendor, hw->subdevice))
		return IDS_TWO_EQUAL;
	if (hw->subvendor != set->subvendor || hw->subdevice != set->subdevice)
		return IDS_FOUR_DIFFER;
	return IDS_FOUR_EQUAL;
}

// Whether the card record names the device of the hardware entry.
static inline int record_meets_entry(const TVSETFILEINFO *set,
				     const HWCONFINFO *hw)
{
	enum id_comparison c = compare_ids(set, hw);

	return c == IDS_TWO_EQUAL || c == IDS_FOUR_EQUAL;
}

#endif

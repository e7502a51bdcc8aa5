// SPDX-License-Identifier: GPL-2.0-or-later
#include "hwconf_cases.h"

#include <climits>

#include "fixture.h"

// Builds the table of hardware configuration texts, each with the entries expected from it. The
// strings at the top come from id_lines and are shared by many cases; those derived from
// wintv_group must stay below it, since objects in one file are initialised in order. hwconf_cases
// builds the table on its first call, so dev::bt878_wintv is not read while this file's own
// globals are set up. with_long_line_after lengthens a text without changing its entries.
const std::string wintv_group = id_lines("109e", "036e", "0070", "13eb");
// The same identifiers in decimal: 0x109e is 4254, 0x036e is 878, 0x0070 is 112 and 0x13eb is
// 5099.
const HwIds wintv_ids = { 4254, 878, 112, 5099 };

namespace
{

const HwIds &wintv = wintv_ids;
const std::string &group = wintv_group;
// The device, subvendor and subdevice lines alone, so that a case can put a vendor line of its own
// before them.
const std::string group_after_vendor = group.substr(group.find('\n') + 1);
const std::string other = id_lines("8086", "293e", "1043", "829f");
const HwIds other_ids = { 0x8086, 0x293e, 0x1043, 0x829f };

std::string repeat(char c, size_t n)
{
	return std::string(n, c);
}

// A value that does not start as hex is expected as 0, and so is "0x109e", which stops at the x.
// Text that is too long gives -1: "109e" with six spaces after it is ten characters, while the
// nine of "00000109e" are still read. A number above INT_MAX is expected as INT_MIN, so 80000000
// and ffffffff give the same.
std::vector<HwconfCase> build_hwconf_cases()
{
	std::string no_lf = group;
	no_lf.pop_back();
	std::string nul_in_value = "vendorId: 12";
	// The zero byte is appended on its own because a literal given as a C string would end at it;
	// the value then reads as 0x12, which is 18.
	nul_in_value += '\0';
	nul_in_value += "34\ndeviceId: 036e\nsubVendorId: 0\n"
			"subDeviceId: 0\n";
	std::string nul_first = std::string(1, '\0') + group;

	// The long lines are measured against the 255 characters read of a line. "vendorId:" is 9, so
	// 238 spaces and 8 digits make exactly 255; with 239 the final e falls outside and 0000109e
	// reads as 0x109. With 242 spaces only four characters remain, just enough for 109e. After 247
	// spaces the 8 letters of vendorId reach 255, so the colon is lost and the value is 0.
	return {
		{ "one_group", group, { wintv } },
		{ "blocks_with_other_lines",
		  desktop_hwconf_with(dev::bt878_wintv),
		  { { 0x8086, 0x29c0, 0x1043, 0x8276 },
		    { 0x10de, 0x0402, 0x1458, 0x344c },
		    { 0x10ec, 0x8168, 0x1043, 0x81aa },
		    other_ids,
		    { 0x8086, 0x2937, 0x1043, 0x8277 },
		    wintv } },
		{ "indented_with_spaces",
		  "  vendorId: 109e\n    deviceId:   036e\n subVendorId:0070\n"
		  "\tnot a key\n",
		  {} },
		{ "indented_with_spaces_complete",
		  "  vendorId: 109e\n    deviceId:   036e\n subVendorId:0070\n"
		  "           subDeviceId: 13eb\n",
		  { wintv } },
		{ "indented_with_tab", "\t" + group, {} },
		{ "other_letter_case",
		  "VendorId: 109e\ndeviceId: 036e\nsubVendorId: 0070\n"
		  "subDeviceId: 13eb\n",
		  {} },
		{ "longer_key_counts",
		  "vendorIdX: 12\ndeviceId: 036e\nsubVendorIdent :  0070\n"
		  "subDeviceId: 13eb\n",
		  { { 18, 878, 112, 5099 } } },
		{ "line_inside_group_drops_it",
		  "vendorId: 1\ndeviceId: 2\ndesc: x\nsubVendorId: 3\n"
		  "subDeviceId: 4\n" +
			  other,
		  { other_ids } },
		// A broken group does not swallow the device after it.
		{ "vendor_line_twice",
		  "vendorId: 1\n" + group + "vendorId: 2\nvendorId: 3\n" +
			  other,
		  { wintv, other_ids } },
		{ "group_restarts_at_vendor_line",
		  "vendorId: 1\ndeviceId: 2\n" + other,
		  { other_ids } },
		{ "end_inside_group",
		  other + "vendorId: 109e\ndeviceId: 036e\n",
		  { other_ids } },
		{ "last_line_without_line_feed", no_lf, { wintv } },
		{ "no_vendor_line", "-\nclass: OTHER\nbus: ISA\n", {} },
		{ "carriage_returns",
		  "vendorId: 109e\r\ndeviceId: 036e\r\nsubVendorId: 0070\r\n"
		  "subDeviceId: 13eb     \r\n",
		  { { 4254, 878, 112, -1 } } },
		{ "value_too_long",
		  "vendorId: 109e      \ndeviceId: 036e\nsubVendorId: 0070\n"
		  "subDeviceId: 13eb\n",
		  { { -1, 878, 112, 5099 } } },
		{ "value_not_hex",
		  "vendorId: 0x109e\ndeviceId: -1\nsubVendorId:\n"
		  "subDeviceId: zz\n",
		  { { 0, 0, 0, 0 } } },
		// With no ':' the value is empty, and nothing past the line is
		// looked at.
		{ "key_without_colon",
		  "vendorId 109e\ndeviceId: 036e\nsubVendorId: 0070\n"
		  "subDeviceId\n:13eb\n",
		  { { 0, 878, 112, 0 } } },
		{ "first_byte_zero", nul_first, {} },
		// A zero byte blanks its own line, not the lines after it.
		{ "zero_byte_line_then_group",
		  std::string("\0vendorId: 1\n", 13) + group,
		  { wintv } },
		{ "zero_byte_ends_text", nul_in_value, { { 18, 878, 0, 0 } } },
		// A line longer than the buffer is one line: its tail is not a
		// line of its own, whatever it holds.
		{ "long_line_tail_skipped",
		  "# " + repeat('x', 253) +
			  "vendorId: 1111\ndeviceId: 2222\n"
			  "subVendorId: 0\nsubDeviceId: 0\n" +
			  group,
		  { wintv } },
		{ "long_key_line_judged_by_its_start",
		  "vendorId: 109e" + repeat(' ', 300) +
			  "\ndeviceId: 036e\nsubVendorId: 0070\n"
			  "subDeviceId: 13eb\n",
		  { { -1, 878, 112, 5099 } } },
		// Nothing past the first 255 characters of a line counts, not
		// even a ':' or a key.
		{ "colon_beyond_the_buffer",
		  "vendorId" + repeat('x', 250) +
			  ": 12\ndeviceId: 2\n"
			  "subVendorId: 3\nsubDeviceId: 4\n",
		  { { 0, 2, 3, 4 } } },
		{ "key_beyond_the_buffer",
		  "vendorId: 1\n" + repeat(' ', 250) +
			  "deviceId: 2\n"
			  "subVendorId: 3\nsubDeviceId: 4\n",
		  {} },
		{ "key_beyond_a_buffer_of_spaces",
		  "vendorId: 1\n" + repeat(' ', 300) +
			  "deviceId: 2\n"
			  "subVendorId: 3\nsubDeviceId: 4\n",
		  {} },
		{ "line_of_254_then_group",
		  repeat('y', 254) + "\n" + group,
		  { wintv } },
		{ "line_of_255_then_group",
		  repeat('y', 255) + "\n" + group,
		  { wintv } },
		{ "line_of_256_then_group",
		  repeat('y', 256) + "\n" + group,
		  { wintv } },
		{ "long_last_line_without_line_feed",
		  group + repeat('z', 600),
		  { wintv } },
		{ "eight_and_nine_digits",
		  "vendorId: 7fffffff\ndeviceId: 80000000\n"
		  "subVendorId: ffffffff\nsubDeviceId: 123456789\n",
		  { { INT_MAX, INT_MIN, INT_MIN, INT_MIN } } },
		{ "nine_digits_with_leading_zeros",
		  "vendorId: 00000109e\n" + group_after_vendor,
		  { wintv } },
		// Lines of 255, 256 and 259 characters: a value is read as far
		// as it lies within the first 255.
		{ "value_ends_at_the_buffer",
		  "vendorId:" + repeat(' ', 238) + "0000109e\n" +
			  group_after_vendor,
		  { wintv } },
		{ "value_cut_by_the_buffer",
		  "vendorId:" + repeat(' ', 239) + "0000109e\n" +
			  group_after_vendor,
		  { { 0x109, 878, 112, 5099 } } },
		{ "long_value_cut_by_the_buffer",
		  "vendorId:" + repeat(' ', 242) + "109e1234\n" +
			  group_after_vendor,
		  { wintv } },
		{ "colon_just_beyond_the_buffer",
		  repeat(' ', 247) + "vendorId: 12\n" + group_after_vendor,
		  { { 0, 878, 112, 5099 } } },
	};
}

} // namespace

std::string with_long_line_after(const std::string &text)
{
	// The first line feed ends a last line that has none, which would otherwise run into the
	// comment.
	return text + "\n#" + repeat('t', 300) + "\n";
}

const std::vector<HwconfCase> &hwconf_cases()
{
	static const std::vector<HwconfCase> cases = build_hwconf_cases();
	return cases;
}

// SPDX-License-Identifier: GPL-2.0-or-later
// A metric family of the status's metrics, for the links that give series
// of their own beside their state.
#ifndef TVCARDS_STATUS_METRICS_H
#define TVCARDS_STATUS_METRICS_H

#include <string>
#include <vector>

#include "model/status/link.h"
#include "model/status_prometheus.h"

namespace tvcards
{

struct Label {
	const char *name;
	std::string value;
};

// One metric family: its HELP and TYPE lines, then its samples.
class MetricFamily
{
      public:
	MetricFamily(const char *name, const char *help)
	    : name_(name), text_(std::string("# HELP ") + name + " " + help +
				 "\n# TYPE " + name + " gauge\n")
	{
	}

	void add(const std::vector<Label> &labels, long long value)
	{
		text_ += name_;
		for (size_t i = 0; i < labels.size(); i++)
			text_ += std::string(i ? "," : "{") + labels[i].name +
				 "=\"" + label_value(labels[i].value) + "\"";
		text_ += std::string(labels.empty() ? "" : "}") + " " +
			 std::to_string(value) + "\n";
		samples_++;
	}

	void add_time(const std::vector<Label> &labels, const FileTime &t)
	{
		if (t.known)
			add(labels, (long long)t.time);
	}

	// A family without samples is left out whole.
	std::string text() const
	{
		return samples_ ? text_ : "";
	}

      private:
	const char *name_;
	std::string text_;
	size_t samples_ = 0;
};

} // namespace tvcards

#endif

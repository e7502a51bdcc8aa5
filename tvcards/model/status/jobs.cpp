// SPDX-License-Identifier: GPL-2.0-or-later
// The boot jobs' last results, from systemd over D-Bus (sd-bus), not from
// systemctl's output.
#include "model/status/jobs.h"

#include <nlohmann/json.hpp>

#include "detect_module.h"
#include "model/status.h"
#include "model/status/link_type.h"
#include "model/status/metrics.h"
#include "model/status/system.h"
#include "shared/json_text.h"

#ifdef TVCARDS_HAVE_SYSTEMD
#include <cstdlib>
#include <cstring>
#include <systemd/sd-bus.h>
#include <systemd/sd-daemon.h>
#include <unistd.h>
#endif

namespace tvcards
{

using nlohmann::json;

namespace
{

// Asks systemd over D-Bus for the last results of the boot units and turns them into a state,
// text, JSON and metrics. read_boot_jobs opens the bus and has read_unit fetch each unit's
// properties. read_jobs copies the result held in System into a card for judging and showing,
// while the metrics take theirs from StatusFiles. Failure has two levels: JobsLink::known is false
// when systemd could not be asked at all, and UnitState::error is set when one unit could not be
// read.
const char *const boot_units[] = { TVDETECT_HWCONF_UNIT, TVDETECT_UNIT };

#ifdef TVCARDS_HAVE_SYSTEMD
const char systemd_dest[] = "org.freedesktop.systemd1";

std::string sd_error_text(int r)
{
	return strerror(-r);
}

// The system bus, or where there is no bus daemon (a minimal system),
// systemd's own socket, which only root may use.
int open_bus(sd_bus **bus)
{
	int r = sd_bus_open_system(bus);

	// Only root goes on to systemd's own socket; for other users the first failure is the one
	// reported.
	if (r >= 0 || geteuid() != 0)
		return r;
	r = sd_bus_new(bus);
	if (r < 0)
		return r;
	r = sd_bus_set_address(*bus, "unix:path=/run/systemd/private");
	if (r >= 0)
		r = sd_bus_start(*bus);
	if (r < 0) {
		// sd_bus_new has already given a reference. It is dropped here and the pointer cleared, so
		// a failed call leaves the caller nothing to release.
		sd_bus_unref(*bus);
		*bus = nullptr;
	}
	return r;
}

// A property's failure: "NAME: why".
Error property_error(const char *name, sd_bus_error &e, int r)
{
	// The message is copied before sd_bus_error_free, which may release it. A failure may come
	// without a message, and then the text is made from the errno in R.
	Error err(std::string(name) + ": " +
		  (e.message ? e.message : sd_error_text(r)));

	sd_bus_error_free(&e);
	return err;
}

Error get_string(sd_bus *bus, const char *path, const char *iface,
		 const char *name, std::string &value)
{
	sd_bus_error e{}; // SD_BUS_ERROR_NULL, a C compound literal
	char *s = nullptr;
	int r;

	r = sd_bus_get_property_string(bus, systemd_dest, path, iface, name, &e,
				       &s);
	if (r < 0)
		return property_error(name, e, r);
	value = s;
	free(s);
	return Error();
}

// TYPE is the D-Bus type code and must match T, as sd-bus writes through an untyped pointer: 'i'
// goes with int32_t, 't' with uint64_t.
template <typename T>
Error get_trivial(sd_bus *bus, const char *path, const char *iface,
		  const char *name, char type, T &value)
{
	sd_bus_error e{}; // SD_BUS_ERROR_NULL, a C compound literal
	int r;

	r = sd_bus_get_property_trivial(bus, systemd_dest, path, iface, name,
					&e, type, &value);
	if (r < 0)
		return property_error(name, e, r);
	return Error();
}

UnitState read_unit(sd_bus *bus, const char *name)
{
	const char *unit = "org.freedesktop.systemd1.Unit";
	const char *service = "org.freedesktop.systemd1.Service";
	UnitState u;
	char *path = nullptr;
	uint64_t exited = 0;
	int32_t status = 0;
	int r;

	u.name = name;
	// An object path may not hold every character of a unit name, so the name is escaped: a dot
	// becomes _2e. The path is allocated here and freed at the end.
	r = sd_bus_path_encode("/org/freedesktop/systemd1/unit", name, &path);
	if (r < 0) {
		u.error = sd_error_text(r);
		return u;
	}
	// Each read runs only if the one before it worked, so e keeps the first failure and the fields
	// read until then stay filled.
	Error e = get_string(bus, path, unit, "LoadState", u.load_state);
	if (!e)
		e = get_string(bus, path, unit, "ActiveState", u.active_state);
	// A unit that is not there has no service to ask.
	if (!e && u.load_state != "not-found") {
		e = get_string(bus, path, service, "Result", u.result);
		if (!e)
			e = get_trivial(bus, path, service, "ExecMainStatus",
					'i', status);
		if (!e)
			e = get_trivial(bus, path, service,
					"ExecMainExitTimestamp", 't', exited);
		if (!e) {
			u.exit_code = status;
			// systemd gives microseconds since the epoch, and 0 for a process that has not exited:
			// 1700000000500000 becomes 1700000000, while 0 leaves exited not known.
			if (exited != 0) {
				u.exited.known = true;
				u.exited.time = (time_t)(exited / 1000000);
			}
		}
	}
	u.error = e.message;
	free(path);
	return u;
}
#endif

// The jobs are the system's: asked for once a run.
void read_jobs(System &sys, CardStatus &c)
{
	c.jobs = sys.jobs;
}

void judge_jobs(const CardStatus &c, Link &l)
{
	const JobsLink &j = c.jobs;

	l.state = j.known ? LinkState::ok : LinkState::unknown;
	for (const UnitState &u : j.units) {
		// An empty result was never read and counts for nothing. TVDETECT_UNIT must also be
		// active: inactive with the result "success" is bad for it, but not for the other unit.
		bool bad =
			u.load_state == "not-found" ||
			u.active_state == "failed" ||
			(!u.result.empty() && u.result != "success") ||
			(u.name == TVDETECT_UNIT && u.active_state != "active");
		if (!u.error.empty()) {
			l.state = LinkState::unknown;
			continue;
		}
		// With both units bad, the advice stays that of the first.
		if (!bad || l.state == LinkState::broken)
			continue;
		l.state = LinkState::broken;
		// A unit that is not there cannot be enabled: the package that
		// ships it is not whole.
		set_advice(l, u.load_state == "not-found"
				      ? "install the tvdetect package again (" +
						u.name + " is not installed)"
				      : "see journalctl -b -u " + u.name);
	}
}

std::string unit_text(const UnitState &u)
{
	std::string s = u.name + " ";

	if (!u.error.empty())
		return s + "cannot be read: " + u.error;
	if (u.load_state == "not-found")
		return s + "is not installed";
	s += u.active_state + ", " + u.result + ", exit status " +
	     std::to_string(u.exit_code);
	if (u.exited.known)
		s += ", " + time_text(u.exited.time);
	return s;
}

std::string jobs_text(const CardStatus &c)
{
	const JobsLink &j = c.jobs;
	std::string s;

	if (!j.known)
		return j.why;
	for (const UnitState &u : j.units)
		s += (s.empty() ? "" : "; ") + unit_text(u);
	return s;
}

json jobs_json(const CardStatus &c)
{
	const JobsLink &j = c.jobs;
	json units = json::array();

	for (const UnitState &u : j.units)
		units.push_back({ { "unit", u.name },
				  { "error", text_or_null(u.error) },
				  { "load_state", u.load_state },
				  { "active_state", u.active_state },
				  { "result", u.result },
				  { "exit_code", u.exit_code },
				  { "exited", time_json(u.exited) } });
	return { { "known", j.known },
		 { "why", text_or_null(j.why) },
		 { "units", units } };
}

std::string jobs_metrics(const Status & /*s*/, const StatusFiles &f)
{
	const JobsLink &j = f.jobs;
	MetricFamily known(
		"tvdetect_boot_jobs_known",
		"1 when systemd could be asked for the boot jobs, 0 when "
		"not (no systemd, or another root).");
	MetricFamily ran("tvdetect_boot_job_ran",
			 "1 when the boot job's process ran since the boot.");
	MetricFamily ok(
		"tvdetect_boot_job_succeeded",
		"1 when the boot job ran since the boot and succeeded.");
	MetricFamily code("tvdetect_boot_job_exit_code",
			  "The exit status of the boot job's process.");
	MetricFamily exited("tvdetect_boot_job_exited_timestamp_seconds",
			    "When the boot job's process ended.");

	// Added whether or not systemd could be asked, so its 0 explains why the other families, which
	// then have no samples, are left out.
	known.add({}, j.known);
	for (const UnitState &u : j.units) {
		// A unit that could not be read or is not installed gives no series, rather than a
		// misleading 0.
		if (!j.known || !u.error.empty() || u.load_state == "not-found")
			continue;
		const std::vector<Label> unit = { { "unit", u.name } };
		ran.add(unit, u.exited.known);
		// systemd gives "success" as the result of a service that has not run yet, so the exit
		// must be known as well.
		ok.add(unit, u.exited.known && u.result == "success");
		if (u.exited.known)
			code.add(unit, u.exit_code);
		exited.add_time(unit, u.exited);
	}
	return known.text() + ran.text() + ok.text() + code.text() +
	       exited.text();
}

} // namespace

JobsLink read_boot_jobs(bool ask)
{
	JobsLink j;

	if (!ask) {
		j.why = "not asked with --root";
		return j;
	}
#ifdef TVCARDS_HAVE_SYSTEMD
	sd_bus *bus = nullptr;
	int r;

	if (sd_booted() <= 0) {
		j.why = "systemd is not running";
		return j;
	}
	r = open_bus(&bus);
	if (r < 0) {
		j.why = "cannot be read: " + sd_error_text(r);
		return j;
	}
	j.known = true;
	for (const char *name : boot_units)
		j.units.push_back(read_unit(bus, name));
	sd_bus_flush_close_unref(bus);
#else
	(void)boot_units;
	j.why = "built without libsystemd";
#endif
	return j;
}

// As the link does not decide, a status taken with --root, where the jobs are not asked for, can
// still be told.
const LinkType jobs_link = {
	"boot_jobs", "boot jobs", false,     read_jobs,
	judge_jobs,  jobs_text,	  jobs_json, jobs_metrics
};

} // namespace tvcards

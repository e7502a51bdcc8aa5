// SPDX-License-Identifier: GPL-2.0-or-later
// The boot jobs' last results, from systemd over D-Bus (sd-bus), not from
// systemctl's output.
#include "model/status.h"

#ifdef TVCARDS_HAVE_SYSTEMD
#include <cstdlib>
#include <cstring>
#include <systemd/sd-bus.h>
#include <systemd/sd-daemon.h>
#include <unistd.h>
#endif

namespace tvcards
{

namespace
{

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

	if (r >= 0 || geteuid() != 0)
		return r;
	r = sd_bus_new(bus);
	if (r < 0)
		return r;
	r = sd_bus_set_address(*bus, "unix:path=/run/systemd/private");
	if (r >= 0)
		r = sd_bus_start(*bus);
	if (r < 0) {
		sd_bus_unref(*bus);
		*bus = nullptr;
	}
	return r;
}

// A property's failure: "NAME: why".
Error property_error(const char *name, sd_bus_error &e, int r)
{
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
	r = sd_bus_path_encode("/org/freedesktop/systemd1/unit", name, &path);
	if (r < 0) {
		u.error = sd_error_text(r);
		return u;
	}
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

} // namespace tvcards

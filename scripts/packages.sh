#!/usr/bin/env bash
# packages.sh [amd64|i386]...: builds the .deb and the .rpm for each named
# architecture (both when none is named) into $TVDETECT_OUT/packages and
# prints the paths of the packages it wrote. The i386 packages are built with
# -m32 against Debian's multiarch i386 libraries (i386_pkgs in lib.sh), which
# is also where dpkg-shlibdeps finds their dependencies.
set -euo pipefail
. "$(dirname "$0")/lib.sh"

archs=("$@")
[ ${#archs[@]} -gt 0 ] || archs=(amd64 i386)
for arch in "${archs[@]}"; do
	case $arch in
	amd64 | i386) ;;
	*) die "unknown architecture: $arch (amd64 or i386)" ;;
	esac
done

need_pkgs "${base_pkgs[@]}" pkg-config libpci-dev nlohmann-json3-dev \
	dpkg-dev file rpm
for arch in "${archs[@]}"; do
	if [ "$arch" = i386 ]; then
		need_foreign_arch i386
		need_pkgs "${i386_pkgs[@]}"
	fi
done

out=${TVDETECT_OUT:-$top/out}
dest=$out/packages
mkdir -p "$dest"
for arch in "${archs[@]}"; do
	dir=$out/packages-$arch
	flags=(-DBUILD_TESTING=OFF -DCMAKE_BUILD_TYPE=RelWithDebInfo)
	# The flags of a Debian build, with all of its hardening.
	flags_for() {
		DEB_HOST_ARCH=$arch DEB_BUILD_MAINT_OPTIONS=hardening=+all dpkg-buildflags --get "$1"
	}
	cflags="$(flags_for CFLAGS) $(flags_for CPPFLAGS)"
	cxxflags="$(flags_for CXXFLAGS) $(flags_for CPPFLAGS)"
	ldflags=$(flags_for LDFLAGS)
	if [ "$arch" = i386 ]; then
		cflags+=" -m32" cxxflags+=" -m32" ldflags+=" -m32"
		export PKG_CONFIG_LIBDIR=$i386_pkg_config
	else
		unset PKG_CONFIG_LIBDIR
	fi
	say "building the $arch packages in $dir"
	# Afresh: a tree configured for the other architecture keeps its cache.
	rm -rf "$dir"
	mkdir -p "$dir"
	configure_build "$dir" "${flags[@]}" -DCMAKE_C_FLAGS="$cflags" \
		-DCMAKE_CXX_FLAGS="$cxxflags" -DCMAKE_EXE_LINKER_FLAGS="$ldflags"
	# Without libpci for the architecture the tool would still build, with
	# numbers only.
	! "$dir/tvcards/tvcards" --version | grep -q 'no PCI names' ||
		die "the $arch tvcards was built without libpci"
	rm -rf "$dir/cpack"
	DEB_HOST_ARCH=$arch cpack -G "DEB;RPM" -B "$dir/cpack" --config "$dir/CPackConfig.cmake" \
		>"$dir/cpack.log" 2>&1 || { cat "$dir/cpack.log"; die "cpack failed in $dir"; }
	for pkg in "$dir"/cpack/*.deb "$dir"/cpack/*.rpm; do
		mv -f "$pkg" "$dest/"
		echo "$dest/${pkg##*/}"
	done
done

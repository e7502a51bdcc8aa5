/*
 * The floor tvdetect is measured against: a process that does the least any
 * detection run must, namely open and read the hardware list and the three
 * card tables and write the start script, with the same stdio calls and
 * nothing else.
 */
#include <stdio.h>

static const char *const inputs[] = {
	"/etc/sysconfig/hwconf",
	"/etc/recovery/bttdata",
	"/etc/recovery/cx88data",
	"/etc/recovery/saa7134data",
};

int main(void)
{
	static char buf[65536];
	const char script[] = "\nmodprobe saa7134\n";
	unsigned long total = 0;
	size_t i, n;
	FILE *fp;

	for (i = 0; i < sizeof(inputs) / sizeof(inputs[0]); i++) {
		fp = fopen(inputs[i], "r");
		if (fp == NULL)
			return 1;
		while ((n = fread(buf, 1, sizeof(buf), fp)) > 0)
			total += n;
		fclose(fp);
	}
	fp = fopen("/etc/rc.d/tv.sh", "w");
	if (fp == NULL)
		return 1;
	fwrite(script, 1, sizeof(script) - 1, fp);
	fclose(fp);
	return total > 0 ? 0 : 1;
}

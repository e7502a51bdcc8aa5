
modprobe saa7134

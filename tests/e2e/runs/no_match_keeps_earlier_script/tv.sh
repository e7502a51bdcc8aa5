#!/bin/sh
# written by an earlier run
modprobe saa7134

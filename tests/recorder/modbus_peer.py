#!/usr/bin/python3
"""A Modbus RTU slave served by pymodbus on a pseudo-terminal, for the recorder's tests.

Usage: modbus_peer.py LINK SLAVE=REGISTER:VALUE...
Makes LINK a symbolic link to the terminal and serves function 3 reads of holding
registers through pymodbus' RTU framer and data store; each VALUE is a float32 held in
REGISTER and REGISTER + 1, its four bytes little-endian in register order.
"""
import os
import select
import signal
import struct
import sys
import tty

import pymodbus

# The API of pymodbus 3.0 (Debian 12's python3-pymodbus). Where a later release moved it,
# say so and end: the test then fails naming the version rather than skipping.
try:
    from pymodbus.datastore import ModbusServerContext, ModbusSequentialDataBlock, ModbusSlaveContext
    from pymodbus.factory import ServerDecoder
    from pymodbus.framer.rtu_framer import ModbusRtuFramer
except ImportError as error:
    sys.exit("pymodbus %s: the 3.0 API this peer uses has moved (%s)" % (pymodbus.__version__, error))


def main():
    link = sys.argv[1]
    slaves = {}
    for item in sys.argv[2:]:
        unit, rest = item.split("=")
        register, value = rest.split(":")
        raw = struct.pack("<f", float(value))
        block = slaves.setdefault(int(unit), {})
        block[int(register)] = raw[0] << 8 | raw[1]
        block[int(register) + 1] = raw[2] << 8 | raw[3]
    stores = {}
    for unit, registers in slaves.items():
        values = [0] * 300
        for register, word in registers.items():
            values[register] = word
        # Data blocks count from 0 and the slave context adds 1 to each address.
        stores[unit] = ModbusSlaveContext(hr=ModbusSequentialDataBlock(0, [0] + values), zero_mode=False)
    context = ModbusServerContext(slaves=stores, single=False)

    master, slave = os.openpty()
    tty.setraw(slave)
    if os.path.lexists(link):
        os.unlink(link)
    os.symlink(os.ttyname(slave), link)
    framer = ModbusRtuFramer(ServerDecoder())
    running = [True]
    signal.signal(signal.SIGTERM, lambda *_: running.__setitem__(0, False))

    def answer(request):
        response = request.execute(context[request.unit_id])
        response.unit_id = request.unit_id
        response.transaction_id = request.transaction_id
        os.write(master, framer.buildPacket(response))

    try:
        while running[0]:
            ready, _, _ = select.select([master], [], [], 0.1)
            if ready:
                data = os.read(master, 4096)
                framer.processIncomingPacket(data, answer, unit=list(stores), single=False)
    finally:
        os.unlink(link)


if __name__ == "__main__":
    main()

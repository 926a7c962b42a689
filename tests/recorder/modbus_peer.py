#!/usr/bin/python3
"""A Modbus slave served by pymodbus, for the recorder's tests: over RTU on a
pseudo-terminal, or over TCP on the loopback interface.

Usage: modbus_peer.py LINK SPEC...
       modbus_peer.py --tcp PORTFILE SPEC...
RTU: makes LINK a symbolic link to the terminal. TCP: listens on 127.0.0.1 at a free
port and writes its number into PORTFILE. Both serve reads of holding (function 3)
and input registers (function 4) through pymodbus' framers and data store. A SPEC is
  SLAVE=REGISTER:VALUE                   a float32 in holding registers REGISTER and
                                         REGISTER + 1, its bytes little-endian in
                                         register order (the meters' DCBA)
  SLAVE=KIND:REGISTER:TYPE:ORDER:VALUE   KIND holding or input; TYPE int16, uint16,
                                         int32, uint32, float32 or float64; ORDER ABCD,
                                         CDAB, BADC or DCBA; the registers packed by
                                         pymodbus' own payload builder
"""
import os
import select
import signal
import socket
import struct
import sys
import tty

import pymodbus

# The API of pymodbus 3.0 (Debian 12's python3-pymodbus). Where a later release moved it,
# say so and end: the test then fails naming the version rather than skipping.
try:
    from pymodbus.constants import Endian
    from pymodbus.datastore import ModbusServerContext, ModbusSequentialDataBlock, ModbusSlaveContext
    from pymodbus.factory import ServerDecoder
    from pymodbus.framer.rtu_framer import ModbusRtuFramer
    from pymodbus.framer.socket_framer import ModbusSocketFramer
    from pymodbus.payload import BinaryPayloadBuilder
except ImportError as error:
    sys.exit("pymodbus %s: the 3.0 API this peer uses has moved (%s)" % (pymodbus.__version__, error))

SIZE = 1200

# Byte order within a register, then order of the registers, as the builder takes them.
ORDERS = {
    "ABCD": (Endian.Big, Endian.Big),
    "CDAB": (Endian.Big, Endian.Little),
    "BADC": (Endian.Little, Endian.Big),
    "DCBA": (Endian.Little, Endian.Little),
}


def registers(kind, value, order):
    byteorder, wordorder = ORDERS[order]
    builder = BinaryPayloadBuilder(byteorder=byteorder, wordorder=wordorder)
    add = {
        "int16": lambda: builder.add_16bit_int(int(value)),
        "uint16": lambda: builder.add_16bit_uint(int(value)),
        "int32": lambda: builder.add_32bit_int(int(value)),
        "uint32": lambda: builder.add_32bit_uint(int(value)),
        "float32": lambda: builder.add_32bit_float(float(value)),
        "float64": lambda: builder.add_64bit_float(float(value)),
    }[kind]
    add()
    return builder.to_registers()


def parse(specs):
    slaves = {}
    for item in specs:
        unit, rest = item.split("=")
        fields = rest.split(":")
        tables = slaves.setdefault(int(unit), {"holding": {}, "input": {}})
        if len(fields) == 2:
            raw = struct.pack("<f", float(fields[1]))
            register = int(fields[0])
            tables["holding"][register] = raw[0] << 8 | raw[1]
            tables["holding"][register + 1] = raw[2] << 8 | raw[3]
        else:
            kind, register, data_type, order, value = fields
            for i, word in enumerate(registers(data_type, value, order)):
                tables[kind][int(register) + i] = word
    return slaves


def context_of(slaves):
    stores = {}
    for unit, tables in slaves.items():
        blocks = {}
        for kind, words in tables.items():
            values = [0] * SIZE
            for register, word in words.items():
                values[register] = word
            # Data blocks count from 0 and the slave context adds 1 to each address.
            blocks[kind] = ModbusSequentialDataBlock(0, [0] + values)
        stores[unit] = ModbusSlaveContext(hr=blocks["holding"], ir=blocks["input"], zero_mode=False)
    return ModbusServerContext(slaves=stores, single=False), list(stores)


def main():
    args = sys.argv[1:]
    tcp = args[0] == "--tcp"
    if tcp:
        args = args[1:]
    target = args[0]
    context, units = context_of(parse(args[1:]))
    running = [True]
    signal.signal(signal.SIGTERM, lambda *_: running.__setitem__(0, False))

    if not tcp:
        master, slave = os.openpty()
        tty.setraw(slave)
        if os.path.lexists(target):
            os.unlink(target)
        os.symlink(os.ttyname(slave), target)
        framer = ModbusRtuFramer(ServerDecoder())

        def answer(request):
            response = request.execute(context[request.unit_id])
            response.unit_id = request.unit_id
            response.transaction_id = request.transaction_id
            os.write(master, framer.buildPacket(response))

        try:
            while running[0]:
                ready, _, _ = select.select([master], [], [], 0.1)
                if ready:
                    framer.processIncomingPacket(os.read(master, 4096), answer, unit=units, single=False)
        finally:
            os.unlink(target)
        return

    listener = socket.socket(socket.AF_INET, socket.SOCK_STREAM)
    listener.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
    listener.bind(("127.0.0.1", 0))
    listener.listen(4)
    with open(target + ".tmp", "w") as f:
        f.write(str(listener.getsockname()[1]))
    os.rename(target + ".tmp", target)
    clients = {}
    while running[0]:
        ready, _, _ = select.select([listener] + list(clients), [], [], 0.1)
        for s in ready:
            if s is listener:
                connection, _ = listener.accept()
                clients[connection] = ModbusSocketFramer(ServerDecoder())
                continue
            data = s.recv(4096)
            if not data:
                del clients[s]
                s.close()
                continue
            framer = clients[s]

            def answer(request, s=s, framer=framer):
                response = request.execute(context[request.unit_id])
                response.unit_id = request.unit_id
                response.transaction_id = request.transaction_id
                s.sendall(framer.buildPacket(response))

            framer.processIncomingPacket(data, answer, unit=units, single=False)


if __name__ == "__main__":
    main()

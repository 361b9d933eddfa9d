"""The same bench through real VISA (pyvisa-py's raw socket resource) and as a PyMeasure instrument."""

import math

import pyvisa

from kelvara_client.instrument import KelvaraBench


def test_a_pyvisa_socket_resource_talks_to_the_bench(bench):
    rm = pyvisa.ResourceManager("@py")
    inst = rm.open_resource(f"TCPIP::127.0.0.1::{bench.port}::SOCKET", read_termination="\n",
                            write_termination="\n", timeout=10000)
    try:
        assert inst.query("*IDN?").startswith("Kelvara,KM7240,SIM")
        assert float(inst.query("MEAS:POW? GEN")) >= 0
        assert inst.query("SYST:ERR?") == '0,"No error"'
    finally:
        inst.close()
        rm.close()


def test_the_pymeasure_instrument_reads_and_sets(bench):
    inst = KelvaraBench(f"TCPIP::127.0.0.1::{bench.port}::SOCKET", visa_library="@py")
    try:
        assert inst.id.startswith("Kelvara,KM7240,")
        assert -50 < inst.cold_temperature < inst.hot_temperature
        assert not math.isnan(inst.gen_voltage)
        inst.cold_setpoint = 21.5
        assert inst.wait_complete()
        assert inst.next_error() == (0, "No error")
        bench.wait_command("30 1 , 21.5")
        inst.write("SYST:LOCK:REL")
    finally:
        inst.adapter.connection.close()

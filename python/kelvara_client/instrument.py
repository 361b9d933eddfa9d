"""The Kelvara bench as a PyMeasure instrument, over VISA's raw socket resource::

    from kelvara_client.instrument import KelvaraBench
    bench = KelvaraBench("TCPIP::127.0.0.1::5025::SOCKET")
    print(bench.hot_temperature, bench.gen_power)
"""

from pymeasure.instruments import Instrument
from pymeasure.instruments.validators import strict_discrete_set, strict_range


def _nan(value):
    return float("nan") if value == 9.91e37 else value


class KelvaraBench(Instrument):
    """A thermoelectric-generator test bench served by ``kelvara-cli serve``."""

    def __init__(self, adapter, name="Kelvara bench", **kwargs):
        kwargs.setdefault("read_termination", "\n")
        kwargs.setdefault("write_termination", "\n")
        kwargs.setdefault("timeout", 10000)
        super().__init__(adapter, name, includeSCPI=False, **kwargs)

    def _ask_id(self):
        return self.ask("*IDN?").strip()

    id = property(_ask_id, doc="The *IDN? answer: Kelvara,KM7240,<serial>,<version>.")

    hot_temperature = Instrument.measurement("MEAS:TEMP? HOT", "HOT side temperature, C", get_process=_nan)
    cold_temperature = Instrument.measurement("MEAS:TEMP? COLD", "COLD side temperature, C", get_process=_nan)
    hot_heat = Instrument.measurement("MEAS:HEAT? HOT", "heat flow into the HOT side, W", get_process=_nan)
    cold_heat = Instrument.measurement("MEAS:HEAT? COLD", "heat flow out of the COLD side, W", get_process=_nan)
    gen_voltage = Instrument.measurement("MEAS:VOLT? GEN", "generator voltage, V", get_process=_nan)
    gen_current = Instrument.measurement("MEAS:CURR? GEN", "generator current, A", get_process=_nan)
    gen_power = Instrument.measurement("MEAS:POW? GEN", "generator power, W", get_process=_nan)

    hot_setpoint = Instrument.control("SOUR:TEMP? HOT", "SOUR:TEMP HOT,%g", "HOT setpoint, C")
    cold_setpoint = Instrument.control("SOUR:TEMP? COLD", "SOUR:TEMP COLD,%g", "COLD setpoint, C")
    load_level = Instrument.control("LOAD:LEV?", "LOAD:LEV %d", "electronic load position, 0-255",
                                    validator=strict_range, values=[0, 255], cast=int)
    mode = Instrument.control("SYST:MODE?", "SYST:MODE %s", "PC or LOCAL control",
                              validator=strict_discrete_set, values=["PC", "LOCAL"], cast=str)

    def wait_complete(self):
        """Returns once the board has executed every earlier setting of this connection."""
        return self.ask("*OPC?").strip() == "1"

    def next_error(self):
        code, _, message = self.ask("SYST:ERR?").strip().partition(",")
        return int(code), message.strip('"')
